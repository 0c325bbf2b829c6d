#pragma once

#include "driver/core/database.hpp"
#include "driver/core/value.hpp"
#include "driver/sql/bind/query_binder.hpp"
#include "driver/sql/execute/operator_tree.hpp"
#include "driver/sql/execute/table_source.hpp"

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace kelvara::driver::sql::test {

// A table with one column of every kind, and ways to fill its rows by hand.
const std::vector<ColumnInfo>& sampleColumns();

// Index of a sample column by exact name.
std::size_t columnIndex(const std::string& name);

Value nullValue();
Value boolValue(bool value);
Value integerValue(std::int64_t value);
Value moneyValue(std::int64_t tenThousandths);
Value float32Value(float value);
Value float64Value(double value);
Value decimalValue(std::uint64_t magnitude, std::uint8_t scale, bool negative = false);
Value dateValue(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);
Value textValue(const std::string& text);
Value binaryValue(const std::string& bytes);
Value guidValue(const std::string& text);

// A row of the sample table: every column set to a known value.
std::vector<Value> sampleRow();
// A row of the sample table with every column Null.
std::vector<Value> nullRow();

// Names the sample table T (under any name), holding `rows`, which must
// outlive what it opens. With `reads`, counts the values decoded, per column.
class SampleTable final : public NameSource, public TableSource {
public:
    explicit SampleTable(const std::vector<std::vector<Value>>& rows,
                         std::vector<std::size_t>* reads = nullptr)
        : rows_(rows), reads_(reads) {}
    std::shared_ptr<const TableSchema> table(std::string_view name) override;
    std::optional<SavedStatement> savedQuery(std::string_view) override { return std::nullopt; }
    std::unique_ptr<TableReader> openTable(const TableSchema& table) override;

private:
    const std::vector<std::vector<Value>>& rows_;
    std::vector<std::size_t>* reads_;
};

// An operator's input of rows given by hand.
class RowsOf final : public RowSource {
public:
    explicit RowsOf(std::vector<Row> rows) : rows_(std::move(rows)) {}
    void open(const EvalContext&) override { at_ = 0; }
    bool next() override { return ++at_ <= rows_.size(); }
    const Row& row() const override { return rows_[at_ - 1]; }

private:
    std::vector<Row> rows_;
    std::size_t at_ = 0;
};

// A memory budget for an operator, named for test output.
struct Budget {
    const char* what;
    MemoryBudget budget;
};

inline void PrintTo(const Budget& b, std::ostream* os) {
    *os << b.what;
}

// Opens `source` and reads every row it gives.
std::vector<Row> drain(RowSource& source);

// The value in `slot` of an operator's input row.
BoundExprPtr inputColumn(std::size_t slot);

// Count(*) of `rows` grouped by their first two columns.
std::unique_ptr<RowSource> countByFirstTwo(std::vector<Row> rows, MemoryBudget budget);

// `sql` bound over the sample table holding `rows`.
LogicalQuery bindSample(const std::string& sql, const std::vector<std::vector<Value>>& rows = {});

// The operators that run `query` over the sample table holding `rows`.
OperatorTree sampleOperators(LogicalQuery& query, const std::vector<std::vector<Value>>& rows);

} // namespace kelvara::driver::sql::test
