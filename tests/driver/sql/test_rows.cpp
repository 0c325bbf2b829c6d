/*
 * Builds an in-memory table for the SQL tests, with one column of each kind listed below, helpers
 * that make a Value of each type, and a table source that finds the table and opens readers over
 * rows the caller keeps. bindSample runs a statement through parsing and binding against that
 * table, and sampleOperators runs an already bound query through planning and operator building.
 * drain opens any RowSource and collects its rows. The rows are held by reference from the table
 * to every reader it opens, so the caller's vector has to outlive the bound query, the operator
 * tree and anything drained from them.
 */
#include "test_rows.hpp"

#include "driver/sql/execute/build_operators.hpp"
#include "driver/sql/execute/operators.hpp"
#include "driver/sql/plan/planner.hpp"

#include "driver/core/error.hpp"
#include "driver/core/sqlstate.hpp"
#include "driver/core/text.hpp"
#include "driver/sql/jet/date_literal.hpp"
#include "driver/sql/jet/guid_literal.hpp"
#include "driver/sql/parse/query_ast.hpp"

#include <stdexcept>

namespace kelvara::driver::sql::test {

const std::vector<ColumnInfo>& sampleColumns() {
    // A function-local static built by an immediately called lambda, so the list is made once and
    // every caller gets a reference to the same vector.
    static const std::vector<ColumnInfo> columns = [] {
        std::vector<ColumnInfo> list;
        const auto add = [&list](std::string name, ColumnKind kind) {
            ColumnInfo info;
            info.name = std::move(name);
            info.kind = kind;
            list.push_back(std::move(info));
        };
        add("Flag", ColumnKind::Bool);
        add("Small", ColumnKind::Byte);
        add("Qty", ColumnKind::Int16);
        add("Id", ColumnKind::Int32);
        add("Price", ColumnKind::Money);
        add("Ratio", ColumnKind::Float32);
        add("Amount", ColumnKind::Float64);
        add("When", ColumnKind::DateTime);
        add("Name", ColumnKind::Text);
        add("Notes", ColumnKind::Memo);
        add("Code", ColumnKind::Guid);
        add("Blob", ColumnKind::Binary);
        add("Dec", ColumnKind::Numeric);
        // A name with non-ASCII letters and a space, so tests can reach it only as a quoted or
        // bracketed name.
        add("Ünïcode Näme", ColumnKind::Text);
        return list;
    }();
    return columns;
}

// Compares names with plain ==, so case and accents must match exactly; a miss throws logic_error
// rather than returning an index past the end.
std::size_t columnIndex(const std::string& name) {
    const auto& columns = sampleColumns();
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (columns[i].name == name)
            return i;
    }
    throw std::logic_error("no sample column " + name);
}

// A default-constructed Value is the Null that nullRow also fills with.
Value nullValue() {
    return {};
}

Value boolValue(bool value) {
    return Value::ofBool(value);
}

Value integerValue(std::int64_t value) {
    return Value::ofInteger(value);
}

// The argument counts ten-thousandths, so moneyValue(12345678) is 1234.5678 and moneyValue(10000)
// is 1.
Value moneyValue(std::int64_t tenThousandths) {
    return Value::ofMoney(tenThousandths);
}

Value float32Value(float value) {
    return Value::ofFloat32(value);
}

Value float64Value(double value) {
    return Value::ofFloat64(value);
}

// The 64-bit magnitude is split low word into magnitude[0] and high word into magnitude[1]; the
// value is magnitude divided by 10^scale, so 123456789012345678 with scale 4 is
// 12345678901234.5678.
Value decimalValue(std::uint64_t magnitude, std::uint8_t scale, bool negative) {
    Value v;
    v.type = Value::Type::Decimal;
    v.decimal.magnitude[0] = static_cast<std::uint32_t>(magnitude);
    v.decimal.magnitude[1] = static_cast<std::uint32_t>(magnitude >> 32);
    v.decimal.scale = scale;
    v.decimal.negative = negative;
    return v;
}

// The time of day is passed as seconds, for example 6 hours is 21600, and value() is taken with no
// check, so callers must give a real calendar date.
Value dateValue(int year, int month, int day, int hour, int minute, int second) {
    return Value::ofDateTime(
        accessDays(year, month, day, hour * 3600.0 + minute * 60.0 + second).value());
}

Value textValue(const std::string& text) {
    return Value::ofText(text);
}

Value binaryValue(const std::string& bytes) {
    return Value::ofBinary(bytes);
}

// As with dateValue, the parsed result is used without a check, so the text must be a well-formed
// braced GUID.
Value guidValue(const std::string& text) {
    Value v;
    v.type = Value::Type::Guid;
    v.guid = parseGuid(text).value();
    return v;
}

std::vector<Value> sampleRow() {
    return {
        boolValue(true),
        integerValue(200),
        integerValue(-5),
        integerValue(123456),
        moneyValue(12345678), // 1234.5678
        float32Value(0.1f),
        float64Value(3.25),
        dateValue(1850, 6, 15, 12, 0, 0), // before 1899-12-30: stored negative
        textValue("Émile Zola"),
        textValue("50% off [sale]*"),
        guidValue("{6F9619FF-8B86-D011-B42D-00C04FC964FF}"),
        binaryValue(std::string("\x01\x02", 2)),
        decimalValue(123456789012345678ULL, 4), // 12345678901234.5678
        textValue("ünïcode"),
    };
}

// One default Value per sample column, so every column is Null and the row stays as wide as the
// schema if columns are added.
std::vector<Value> nullRow() {
    return std::vector<Value>(sampleColumns().size());
}

namespace {

// Reads straight from the caller's rows: at_ is 0 before the first row, next() moves it on, and
// row at_ - 1 is the current one.
class RowsReader final : public TableReader {
public:
    explicit RowsReader(const std::vector<std::vector<Value>>& rows,
                        std::vector<std::size_t>* reads = nullptr)
        : rows_(rows), reads_(reads) {}
    const std::string& name() const override { return name_; }
    const std::vector<ColumnInfo>& columns() const override { return sampleColumns(); }
    // Returns false once at_ passes the row count; with no rows the first call already gives
    // false.
    bool next() override { return ++at_ <= rows_.size(); }
    void read(std::size_t column, Value& out) override {
        // Counts each decoded value per column; the resize lets a counter vector start empty and
        // is a no-op after the first read.
        if (reads_) {
            reads_->resize(sampleColumns().size());
            ++(*reads_)[column];
        }
        out = rows_[at_ - 1][column];
    }
    void rewind() override { at_ = 0; }
    std::uint64_t recordedRows() const override { return rows_.size(); }

private:
    const std::string name_ = "T";
    const std::vector<std::vector<Value>>& rows_;
    std::vector<std::size_t>* reads_;
    std::size_t at_ = 0;
};

} // namespace

// Accepts only names equalText finds equal to T and throws the driver's table-not-found state
// otherwise; the schema comes from a reader opened with no read counter.
std::shared_ptr<const TableSchema> SampleTable::table(std::string_view name) {
    if (!equalText(name, "T"))
        throw DriverError(sqlstate::kTableNotFound, "Cannot find the table '" + std::string(name) + "'");
    return std::make_shared<const TableSchema>(schemaOf(RowsReader(rows_)));
}

// Only readers opened here get the counter, so the reader used to make the schema never adds to
// the per-column counts.
std::unique_ptr<TableReader> SampleTable::openTable(const TableSchema&) {
    return std::make_unique<RowsReader>(rows_, reads_);
}

// The SampleTable is destroyed on return, but the readers it opened still refer to `rows`, which
// must outlive the returned tree.
OperatorTree sampleOperators(LogicalQuery& query, const std::vector<std::vector<Value>>& rows) {
    SampleTable table(rows);
    return buildOperators(planQuery(query), table);
}

LogicalQuery bindSample(const std::string& sql, const std::vector<std::vector<Value>>& rows) {
    SampleTable table(rows);
    return bindStatement(ast::parseStatement(sql), table);
}

// open must come before next; the root context is local, so the rows are copied out while the
// source is still open.
std::vector<Row> drain(RowSource& source) {
    const EvalContext root;
    source.open(root);
    std::vector<Row> rows;
    while (source.next())
        rows.push_back(source.row());
    return rows;
}

// Input 0 at the given slot, typed as Text whatever the slot actually holds.
BoundExprPtr inputColumn(std::size_t slot) {
    return makeExpr(ColumnExpr{0, slot}, ExprType::of(ColumnKind::Text));
}

// RowsOf takes the rows by move, and the budget is handed to the aggregate so tests can make it
// group in memory or spill.
std::unique_ptr<RowSource> countByFirstTwo(std::vector<Row> rows, MemoryBudget budget) {
    std::vector<BoundExprPtr> keys;
    keys.push_back(inputColumn(0));
    keys.push_back(inputColumn(1));
    std::vector<AggregateCall> calls(1);
    calls[0].kind = AggregateKind::CountRows;
    return makeAggregate(std::make_unique<RowsOf>(std::move(rows)), std::move(keys),
                         std::move(calls), budget);
}

} // namespace kelvara::driver::sql::test
