// Times the query engine (parse, bind, plan, execute) on the join benchmark
// database: a streaming filter with a calculation, a hash join, a join with
// grouping, and a sort; prints rows, seconds and the growth of peak memory.
//
// Usage: kelvara_bench_sql_engine [database]
// (default ../shared/fixtures/bench-join.mdb relative to the source tree:
// Customers 50,000 rows, Orders 500,000, OrderLines 1,000,000)
#include "driver/core/database.hpp"
#include "driver/core/error.hpp"
#include "driver/sql/bind/query_binder.hpp"
#include "driver/sql/execute/build_operators.hpp"
#include "driver/sql/execute/table_source.hpp"
#include "driver/sql/parse/query_ast.hpp"
#include "driver/sql/plan/planner.hpp"

#include <chrono>
#include <cstdio>
#include <string>
#include <sys/resource.h>

namespace {

using Clock = std::chrono::steady_clock;
namespace sql = kelvara::driver::sql;

long peakKilobytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void run(sql::DatabaseTables& tables, const char* label, const std::string& text) {
    const long before = peakKilobytes();
    const auto start = Clock::now();
    sql::LogicalQuery query = sql::bindStatement(sql::ast::parseStatement(text), tables);
    sql::OperatorTree plan = sql::buildOperators(sql::planQuery(query), tables);
    const std::vector<kelvara::driver::Value> parameters;
    plan.open(parameters);
    std::size_t rows = 0;
    while (plan.next())
        ++rows;
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("%-34s %9zu rows %7.2f s  peak memory +%ld MB\n", label, rows, seconds,
                (peakKilobytes() - before) / 1024);
}

} // namespace

int main(int argc, char** argv) {
    const std::string path =
        argc > 1 ? argv[1] : std::string(KELVARA_SOURCE_DIR) + "/../shared/fixtures/bench-join.mdb";
    try {
        auto database = kelvara::driver::Database::open(path, "");
        sql::DatabaseTables tables(*database);
        std::printf("%s\n", path.c_str());
        run(tables, "filter with a calculation", "SELECT OrderID, Freight * 2 AS Double FROM Orders "
                                                 "WHERE Year(OrderDate) > 2000");
        run(tables, "hash join 500k x 50k",
            "SELECT o.OrderID, c.Name FROM Orders AS o INNER JOIN Customers AS c "
            "ON o.CustomerID = c.CustomerID");
        run(tables, "join and GROUP BY Country",
            "SELECT c.Country, Count(*), Sum(o.Freight) FROM Orders AS o INNER JOIN Customers AS "
            "c ON o.CustomerID = c.CustomerID GROUP BY c.Country");
        run(tables, "GROUP BY over 1M lines",
            "SELECT ProductID, Sum(Quantity * UnitPrice) FROM OrderLines GROUP BY ProductID");
        run(tables, "ORDER BY over 50k rows", "SELECT * FROM Customers ORDER BY Country, Name DESC");
    } catch (const kelvara::driver::DriverError& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
