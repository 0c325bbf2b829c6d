// The planner over table definitions alone: no database behind them, so
// nothing can have been opened or read. What it chooses follows from the
// definitions' indexes and recorded row counts.
#include "driver/core/error.hpp"
#include "driver/core/sqlstate.hpp"
#include "driver/sql/bind/query_binder.hpp"
#include "driver/sql/parse/query_ast.hpp"
#include "driver/sql/plan/explain.hpp"
#include "driver/sql/plan/planner.hpp"

#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

namespace kelvara::driver::sql {
namespace {

ColumnInfo column(const char* name, ColumnKind kind) {
    ColumnInfo info;
    info.name = name;
    info.kind = kind;
    return info;
}

IndexInfo index(const char* name, std::size_t column, std::uint32_t distinctKeys, bool primary) {
    IndexInfo info;
    info.name = name;
    info.columns = {column};
    info.ascending = {true};
    info.primaryKey = info.unique = primary;
    info.distinctKeys = distinctKeys;
    return info;
}

// Orders (100,000 rows, a primary key on OrderID), Lines (500,000 rows, an
// index on OrderID) and Archive (an index on ID that cannot be searched).
class Definitions final : public NameSource {
public:
    Definitions() {
        add({"Orders",
             {column("OrderID", ColumnKind::Int32), column("CustomerID", ColumnKind::Text)},
             {index("PrimaryKey", 0, 100000, true)},
             {true},
             100000});
        add({"Lines",
             {column("OrderID", ColumnKind::Int32), column("Qty", ColumnKind::Int16)},
             {index("OrderID", 0, 100000, false)},
             {true},
             500000});
        add({"Archive", {column("ID", ColumnKind::Int32)}, {index("PrimaryKey", 0, 10, true)},
             {false}, 10});
    }
    std::shared_ptr<const TableSchema> table(std::string_view name) override {
        const auto found = tables_.find(std::string(name));
        if (found == tables_.end())
            throw DriverError(sqlstate::kTableNotFound, "no such table");
        return found->second;
    }
    std::optional<SavedStatement> savedQuery(std::string_view) override { return std::nullopt; }

private:
    void add(TableSchema schema) {
        const std::string name = schema.name;
        tables_[name] = std::make_shared<const TableSchema>(std::move(schema));
    }
    std::map<std::string, std::shared_ptr<const TableSchema>> tables_;
};

PhysicalPlan plan(const std::string& sql) {
    Definitions definitions;
    LogicalQuery query = bindStatement(ast::parseStatement(sql), definitions);
    return planQuery(query);
}

struct PlanCase {
    const char* sql;
    std::vector<std::string> plan; // EXPLAIN's lines, in full
};

void PrintTo(const PlanCase& c, std::ostream* os) {
    *os << c.sql;
}

class PlanFromDefinitions : public ::testing::TestWithParam<PlanCase> {};

TEST_P(PlanFromDefinitions, ChoosesTheseOperators) {
    EXPECT_EQ(explainPlan(plan(GetParam().sql)), GetParam().plan);
}

INSTANTIATE_TEST_SUITE_P(
    Statements, PlanFromDefinitions,
    ::testing::Values(
        PlanCase{"select * from Orders where OrderID in (3, 1, 2)",
                 {"Select list (~1 row)", "  Filter (~1 row)",
                  "    Index seek Orders using PrimaryKey (OrderID in a list of 3) (~3 rows)"}},
        PlanCase{"select CustomerID from Orders where OrderID between 5 and 9",
                 {"Select list (~3000 rows)", "  Filter (~3000 rows)",
                  "    Index seek Orders using PrimaryKey (OrderID between two bounds) (~10000 rows)"}},
        // An index the reader cannot search is passed over.
        PlanCase{"select * from Archive where ID = 1",
                 {"Scan Archive (streamed, values decoded on first use, filter) (~3 rows)"}},
        PlanCase{"select top 5 * from Orders order by OrderID",
                 {"Top 5 (~5 rows)", "  Select list (~100000 rows)",
                  "    Index order Orders using PrimaryKey (no sort) (~100000 rows)"}},
        // Grouping on a column an index leads, counts only: along the index.
        PlanCase{"select OrderID, Count(*), Count(OrderID) from Lines group by OrderID having "
                 "Count(*) > 1",
                 {"Select list (~30000 rows)",
                  "  Index group Lines using OrderID (counted along it, HAVING checked per group) "
                  "(~30000 rows)"}},
        PlanCase{"select OrderID, Sum(Qty) from Lines group by OrderID",
                 {"Select list (~50000 rows)", "  Group (~50000 rows)", "    Scan Lines (~500000 rows)"}},
        PlanCase{"select min(OrderID) from Lines",
                 {"Select list (~1 row)", "  Index first entry Lines using OrderID (~1 row)"}},
        PlanCase{"select o.CustomerID, l.Qty from Orders as o inner join Lines as l "
                 "on o.OrderID = l.OrderID where o.OrderID = 7",
                 {"Select list (~2 rows)", "  Filter (~2 rows)",
                  "    Index join Lines using OrderID (OrderID looked up for each row) (~5 rows)",
                  "      Index seek Orders using PrimaryKey (OrderID equal to a value) (~1 row)"}},
        PlanCase{"select OrderID from Orders where OrderID in (select OrderID from Lines) or "
                 "exists (select * from Archive)",
                 {"Scan Orders (streamed, values decoded on first use, filter) (~30000 rows)",
                  "  Subquery", "    Select list (~500000 rows)", "      Scan Lines (~500000 rows)",
                  "  Subquery", "    Select list (~10 rows)", "      Scan Archive (~10 rows)"}}));

// Each subquery's expression carries the number its plan is kept under.
TEST(PlanFromDefinitions, NumbersSubqueriesInTheOrderTheyArePlanned) {
    const PhysicalPlan planned =
        plan("select (select Count(*) from Lines), OrderID from Orders where exists "
             "(select * from Archive where ID = Orders.OrderID)");
    ASSERT_EQ(planned.subqueries.size(), 2u);
    EXPECT_EQ(planned.subqueries[0]->inputs.front()->inputs.front()->note.what, "Scan Archive");
    EXPECT_EQ(planned.subqueries[1]->inputs.front()->note.what, "Group");
    const auto& project = std::get<ProjectNode>(planned.root->op);
    const auto* scalar = std::get_if<SubqueryExpr>(&project.outputs.front()->node);
    ASSERT_NE(scalar, nullptr);
    EXPECT_EQ(scalar->number, 1u);
    EXPECT_EQ(scalar->query, nullptr); // taken by the planner
}

} // namespace
} // namespace kelvara::driver::sql

namespace kelvara::driver::sql {
namespace {

// A list of more than a few constants is numbered for the hash table the
// executor keeps for it; a short one, or one with an expression, is not.
TEST(PlanFromDefinitions, NumbersLongListsOfConstants) {
    const PhysicalPlan planned =
        plan("select * from Orders where CustomerID in ('a','b','c','d','e','f','g','h','i') and "
             "CustomerID not in ('x','y','z') and OrderID in (1,2,3,4,5,6,7,8,OrderID)");
    EXPECT_EQ(planned.hashedLists, 1u);
    // The conditions stay with the streamed read of the table, which gives
    // the select list itself.
    const auto& scan = std::get<StreamedScanNode>(planned.root->op);
    std::vector<std::optional<std::size_t>> numbers;
    std::vector<const BoundExpr*> pending;
    for (auto term = scan.condition.rbegin(); term != scan.condition.rend(); ++term)
        pending.push_back(term->get());
    while (!pending.empty()) {
        const BoundExpr* expr = pending.back();
        pending.pop_back();
        if (const auto* logical = std::get_if<LogicalExpr>(&expr->node)) {
            pending.push_back(logical->right.get());
            pending.push_back(logical->left.get());
        } else if (const auto* in = std::get_if<InListExpr>(&expr->node)) {
            numbers.push_back(in->hashed);
        }
    }
    EXPECT_EQ(numbers, (std::vector<std::optional<std::size_t>>{0, std::nullopt, std::nullopt}));
}

} // namespace
} // namespace kelvara::driver::sql
