// The query engine's stages one at a time over the fixture database: what
// the binder makes of a statement (its result columns, its errors, a
// logical plan that holds derived tables and subqueries unplanned), and the
// physical plan the planner makes of it, as EXPLAIN prints it.
#include "driver/core/error.hpp"
#include "driver/sql/bind/query_binder.hpp"
#include "driver/sql/execute/build_operators.hpp"
#include "driver/sql/execute/table_source.hpp"
#include "driver/sql/plan/explain.hpp"
#include "driver/sql/parse/query_ast.hpp"
#include "driver/sql/plan/planner.hpp"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace kelvara::driver::sql {
namespace {

Database& fixtures() {
    static const std::unique_ptr<Database> database =
        Database::open(KELVARA_FIXTURES_DIR "/fixtures.mdb", "");
    return *database;
}

LogicalQuery bind(const std::string& sql, DatabaseTables& tables) {
    return bindStatement(ast::parseStatement(sql), tables);
}

LogicalQuery bind(const std::string& sql) {
    DatabaseTables tables(fixtures());
    return bind(sql, tables);
}

std::string columnNames(const LogicalQuery& query) {
    std::string names;
    for (const ResultColumnInfo& column : query.columns)
        names += (names.empty() ? "" : ",") + column.name;
    return names;
}

struct BindCase {
    const char* sql;
    const char* columns; // the result columns; empty when binding fails
    const char* sqlstate = "";
    const char* message = "";
};

void PrintTo(const BindCase& c, std::ostream* os) {
    *os << c.sql;
}

class Binding : public ::testing::TestWithParam<BindCase> {};

TEST_P(Binding, NamesTheResultOrFails) {
    const BindCase& c = GetParam();
    if (*c.sqlstate == '\0') {
        EXPECT_EQ(columnNames(bind(c.sql)), c.columns);
        return;
    }
    try {
        bind(c.sql);
        ADD_FAILURE() << "bound " << c.sql;
    } catch (const DriverError& error) {
        EXPECT_STREQ(error.sqlstate(), c.sqlstate);
        EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Statements, Binding,
    ::testing::Values(
        BindCase{"select ID, firstname from People", "ID,FirstName"},
        BindCase{"select Count(*), City from People group by City", "Expr1000,City"},
        BindCase{"select p.City as Town, Count(*) as N from People as p group by p.City", "Town,N"},
        BindCase{"select Qty * UnitPrice from [Order Lines]", "Expr1000"},
        BindCase{"select V from OneCol union select B from Empty", "V"},
        BindCase{"select t.ID from (select ID from People) as t", "ID"},
        BindCase{"select Nope from People", "", "42S22", "Unknown column 'Nope'"},
        BindCase{"select * from Nowhere", "", "42S02", "Nowhere"},
        BindCase{"select City, Count(*) from People", "", "42000",
                 "does not include the specified expression 'City'"},
        BindCase{"select ID from People where ID in (select OrderID, Qty from [Order Lines])", "",
                 "42000", "more than one field"}));

// The binder leaves derived tables and subqueries as bound queries; the
// planner plans them.
TEST(Binding, LeavesDerivedTablesAndSubqueriesUnplanned) {
    LogicalQuery query = bind("select t.ID from (select ID from People) as t where t.ID in "
                              "(select OrderID from [Order Lines])");
    const LogicalSelect& select = query.selects.front();
    ASSERT_EQ(select.from->kind, LogicalFrom::Kind::Derived);
    EXPECT_NE(select.from->derived, nullptr);
    const auto* in = std::get_if<SubqueryExpr>(&select.where->node);
    ASSERT_NE(in, nullptr);
    EXPECT_NE(in->query, nullptr);
}

struct PlanCase {
    const char* sql;
    std::vector<std::string> plan; // EXPLAIN's lines, in full
};

void PrintTo(const PlanCase& c, std::ostream* os) {
    *os << c.sql;
}

class Planning : public ::testing::TestWithParam<PlanCase> {};

// EXPLAIN's lines are those of the operators made from the plan: a streamed
// scan notes there which terms its compiled filter takes.
TEST_P(Planning, ChoosesTheseOperators) {
    DatabaseTables tables(fixtures());
    LogicalQuery query = bind(GetParam().sql, tables);
    EXPECT_EQ(buildOperators(planQuery(query), tables).explained(), GetParam().plan);
}

INSTANTIATE_TEST_SUITE_P(
    Statements, Planning,
    ::testing::Values(
        PlanCase{
            "select FirstName from People where City = 'Paris'",
            {"Scan People (streamed, values decoded on first use, compiled filter) (~300 rows)"}},
        // An expression in the select list is worked out above the scan.
        PlanCase{"select FirstName & 'x' from People where City = 'Paris'",
                 {"Select list (~300 rows)",
                  "  Scan People (streamed, values decoded on first use, compiled filter) (~300 rows)"}},
        // Inside a join the table is scanned plainly, WHERE checked above it.
        PlanCase{"select p.FirstName from People as p, OneCol as o where p.City = 'Paris'",
                 {"Select list (~1200 rows)", "  Filter (~1200 rows)",
                  "    Nested loop join (~4000 rows)", "      Scan People (~1000 rows)",
                  "      Scan OneCol (~4 rows)"}},
        // The seek's rows are checked against the condition again.
        PlanCase{"select * from People where ID = 7",
                 {"Select list (~1 row)", "  Filter (~1 row)",
                  "    Index seek People using PrimaryKey (ID equal to a value) (~1 row)"}},
        PlanCase{"select max(ID) from People",
                 {"Select list (~1 row)", "  Index last entry People using PrimaryKey (~1 row)"}},
        PlanCase{
            "select l.Product from People as p inner join [Order Lines] as l on p.ID = l.OrderID",
            {"Select list (~1000 rows)", "  Hash join on 1 key (~1000 rows)",
             "    Scan People (~1000 rows)", "    Scan Order Lines (~5 rows)"}},
        PlanCase{"select top 2 City, Count(*) from People group by City order by 2 desc",
                 {"Top 2 (~2 rows)", "  Sort (~100 rows)", "    Select list (~100 rows)",
                  "      Group (~100 rows)", "        Scan People (~1000 rows)"}},
        // HAVING drops groups inside the grouping, before they are sorted.
        PlanCase{"select City from People group by City having Count(*) > 1",
                 {"Select list (~30 rows)", "  Group, HAVING checked per group (~30 rows)",
                  "    Scan People (~1000 rows)"}},
        PlanCase{"select ID from People where ID in (select OrderID from [Order Lines])",
                 {"Scan People (streamed, values decoded on first use, filter) (~300 rows)",
                  "  Subquery", "    Select list (~5 rows)", "      Scan Order Lines (~5 rows)"}},
        PlanCase{"select * from (select distinct City from People) as t",
                 {"Select list (~1000 rows)", "  Sort (~1000 rows)", "    Distinct (~1000 rows)",
                  "      Select list (~1000 rows)", "        Scan People (~1000 rows)"}}));

} // namespace
} // namespace kelvara::driver::sql
