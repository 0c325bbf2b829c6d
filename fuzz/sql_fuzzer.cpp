// Feeds arbitrary statement text through the query engine over one table
// held in memory, with a column of every kind and rows whose values are
// picked from the input's bytes: parse, bind, plan, then read every row
// and every value. A plain read of the table takes the streamed scan and
// its compiled filter; anything else the other operators. Anything but a
// DriverError, a crash or a hang is a bug.

#include "driver/core/database.hpp"
#include "driver/core/error.hpp"
#include "driver/sql/bind/query_binder.hpp"
#include "driver/sql/execute/build_operators.hpp"
#include "driver/sql/execute/table_source.hpp"
#include "driver/sql/parse/query_ast.hpp"
#include "driver/sql/plan/planner.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace {

using kelvara::driver::ColumnInfo;
using kelvara::driver::ColumnKind;
using kelvara::driver::DriverError;
using kelvara::driver::TableReader;
using kelvara::driver::Value;
namespace sql = kelvara::driver::sql;

constexpr int kResultRows = 64;

std::vector<ColumnInfo> makeColumns() {
    const std::pair<const char*, ColumnKind> list[] = {
        {"b", ColumnKind::Bool},    {"y", ColumnKind::Byte},     {"i", ColumnKind::Int16},
        {"l", ColumnKind::Int32},   {"m", ColumnKind::Money},    {"f", ColumnKind::Float32},
        {"d", ColumnKind::Float64}, {"t", ColumnKind::DateTime}, {"s", ColumnKind::Text},
        {"o", ColumnKind::Ole},     {"memo", ColumnKind::Memo},  {"g", ColumnKind::Guid},
        {"n", ColumnKind::Numeric}, {"bin", ColumnKind::Binary}, {"Ünï", ColumnKind::Text},
    };
    std::vector<ColumnInfo> columns;
    for (const auto& [name, kind] : list) {
        ColumnInfo info;
        info.name = name;
        info.kind = kind;
        columns.push_back(info);
    }
    return columns;
}

// Rows whose values are picked from the input's bytes.
std::vector<std::vector<Value>> makeRows(std::string_view seed, std::size_t columns) {
    std::vector<std::vector<Value>> rows(3, std::vector<Value>(columns));
    static constexpr Value::Type kTypes[] = {
        Value::Type::Null,    Value::Type::Bool,   Value::Type::Integer, Value::Type::Float32,
        Value::Type::Float64, Value::Type::Money,  Value::Type::Decimal, Value::Type::DateTime,
        Value::Type::Text,    Value::Type::Binary, Value::Type::Guid,
    };
    std::size_t k = 0;
    for (auto& row : rows) {
        for (auto& value : row) {
            const auto byte =
                seed.empty() ? 0U : static_cast<unsigned char>(seed[k++ % seed.size()]);
            value.type = kTypes[byte % std::size(kTypes)];
            value.boolean = (byte & 1U) != 0;
            value.integer = static_cast<std::int64_t>(byte) * 1000003 - 100000000;
            value.float32 = static_cast<float>(byte) / 7.0f;
            value.float64 = static_cast<double>(byte) * -123.25;
            value.decimal.magnitude = {byte * 77777U, byte, 0, 0};
            value.decimal.scale = static_cast<std::uint8_t>(byte % 29);
            value.guid.fill(static_cast<std::uint8_t>(byte));
            value.bytes = seed.substr(0, byte % 16);
        }
    }
    return rows;
}

class MemoryTable final : public TableReader {
public:
    MemoryTable(const std::vector<ColumnInfo>& columns, const std::vector<std::vector<Value>>& rows)
        : columns_(columns), rows_(rows) {}
    const std::string& name() const override { return name_; }
    const std::vector<ColumnInfo>& columns() const override { return columns_; }
    bool next() override { return ++at_ <= rows_.size(); }
    void read(std::size_t column, Value& out) override { out = rows_[at_ - 1][column]; }
    void rewind() override { at_ = 0; }
    std::uint64_t recordedRows() const override { return rows_.size(); }

private:
    const std::string name_ = "T";
    const std::vector<ColumnInfo>& columns_;
    const std::vector<std::vector<Value>>& rows_;
    std::size_t at_ = 0;
};

class OneTable final : public sql::NameSource, public sql::TableSource {
public:
    OneTable(const std::vector<ColumnInfo>& columns, const std::vector<std::vector<Value>>& rows)
        : columns_(columns), rows_(rows) {}
    std::shared_ptr<const sql::TableSchema> table(std::string_view) override {
        return std::make_shared<const sql::TableSchema>(sql::schemaOf(MemoryTable(columns_, rows_)));
    }
    std::optional<sql::SavedStatement> savedQuery(std::string_view) override { return std::nullopt; }
    std::unique_ptr<TableReader> openTable(const sql::TableSchema&) override {
        return std::make_unique<MemoryTable>(columns_, rows_);
    }

private:
    const std::vector<ColumnInfo>& columns_;
    const std::vector<std::vector<Value>>& rows_;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::vector<ColumnInfo> columns = makeColumns();
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        const auto rows = makeRows(text, columns.size());
        OneTable table(columns, rows);
        sql::LogicalQuery query = sql::bindStatement(sql::ast::parseStatement(text), table);
        const std::vector<Value> parameters(query.parameterTypes.size());
        sql::OperatorTree plan = sql::buildOperators(sql::planQuery(query), table);
        plan.open(parameters);
        for (int i = 0; i < kResultRows && plan.next(); ++i) {
            for (std::size_t column = 0; column < query.columns.size(); ++column)
                (void)plan.value(column);
        }
    } catch (const DriverError&) {
    }
    return 0;
}
