// Fuzzes the query engine with statement text over the tables of the fixture
// database: parse, bind, plan and execute, as the driver runs any statement
// that is not a plain read of one table. Each table gives at most
// kRowsPerTable rows and each statement at most kResultRows, so that a join
// of every table with itself stays quick; what a statement may still ask of
// memory is bounded by libFuzzer's -malloc_limit_mb and -rss_limit_mb.
// Anything but a DriverError, a crash or a hang is a bug.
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
using kelvara::driver::Database;
using kelvara::driver::DriverError;
using kelvara::driver::TableReader;
using kelvara::driver::Value;
namespace sql = kelvara::driver::sql;

constexpr int kRowsPerTable = 12;
constexpr int kResultRows = 64;

// A table cut to its first rows.
class FirstRows final : public TableReader {
public:
    explicit FirstRows(std::unique_ptr<TableReader> table) : table_(std::move(table)) {}

    const std::string& name() const override { return table_->name(); }
    const std::vector<ColumnInfo>& columns() const override { return table_->columns(); }
    bool next() override { return rows_ < kRowsPerTable && table_->next() && ++rows_ > 0; }
    void read(std::size_t column, Value& out) override { table_->read(column, out); }
    void rewind() override {
        rows_ = 0;
        table_->rewind();
    }

private:
    std::unique_ptr<TableReader> table_;
    int rows_ = 0;
};

class FixtureTables final : public sql::DatabaseTables {
public:
    explicit FixtureTables(Database& database) : DatabaseTables(database) {}

    std::unique_ptr<TableReader> openTable(const sql::TableSchema& table) override {
        return std::make_unique<FirstRows>(DatabaseTables::openTable(table));
    }
};

void run(std::string_view text) {
    static const std::unique_ptr<Database> database =
        Database::open(KELVARA_FIXTURES_DIR "/fixtures.mdb", "");
    static FixtureTables tables(*database);
    const sql::ast::Statement statement = sql::ast::parseStatement(text);
    // Every parameter is Null; the plan keeps the context while it runs.
    const std::vector<Value> parameters(statement.parameterCount);
    sql::LogicalQuery query = sql::bindStatement(statement, tables);
    sql::OperatorTree plan = sql::buildOperators(sql::planQuery(query), tables);
    plan.open(parameters);
    for (int row = 0; row < kResultRows && plan.next(); ++row) {
        static_cast<void>(plan.row());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        run({reinterpret_cast<const char*>(data), size});
    } catch (const DriverError&) {
        // Text that is no valid statement, or one that fails as it runs.
    }
    return 0;
}
