#pragma once

// The logical plan: a statement after binding, every name resolved, every
// expression typed, aggregates separated from the expressions around them.
// The binder (bind/query_binder.cpp) writes it; the planner
// (plan/planner.cpp) turns it into operators.

#include "driver/core/database.hpp"
#include "driver/sql/bind/bound_expr.hpp"
#include "driver/sql/bind/table_schema.hpp"
#include "driver/sql/jet/functions.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kelvara::driver::sql {

struct AggregateCall {
    AggregateKind kind = AggregateKind::Count;
    BoundExprPtr argument; // empty for Count(*)
};

// A result column ORDER BY sorts on.
struct SortKey {
    std::size_t slot = 0;
    bool descending = false;
};

// How a result column presents itself.
struct ResultColumnInfo {
    std::string name;
    ExprType type;
    std::string table; // the table the column comes from, empty for expressions
    bool autoNumber = false;
};

struct LogicalQuery;

// One FROM item. Its rows have `width` columns: a table's columns in table
// order, a derived table's result columns, or a join's left then right.
struct LogicalFrom {
    enum class Kind : std::uint8_t { Table, Derived, Join };
    Kind kind = Kind::Table;
    std::size_t width = 0;
    // Table: its definition and the columns anything reads.
    std::shared_ptr<const TableSchema> table;
    std::vector<bool> used;
    // Derived: the bound query, which the planner plans with the rest.
    std::shared_ptr<LogicalQuery> derived;
    // Join
    ast::JoinKind join = ast::JoinKind::Inner;
    std::unique_ptr<LogicalFrom> left, right;
    BoundExprPtr on; // over the joined row; empty for a comma join
};

struct LogicalSelect {
    std::unique_ptr<LogicalFrom> from; // empty: a SELECT without FROM
    BoundExprPtr where;
    // Grouping: the rows after it are the keys followed by the aggregates.
    bool grouped = false;
    std::vector<BoundExprPtr> groupKeys;
    std::vector<AggregateCall> aggregates;
    BoundExprPtr having;
    // The result columns, then hidden ones ORDER BY sorts on.
    std::vector<BoundExprPtr> outputs;
    std::size_t visible = 0;
    bool distinct = false;
    bool distinctRow = false; // DISTINCTROW over a join, not grouped
    std::optional<std::uint64_t> top;
    bool topPercent = false;
    std::vector<SortKey> order; // over the outputs
};

struct LogicalQuery {
    std::vector<LogicalSelect> selects; // two or more: a UNION
    std::vector<bool> unionAll;
    std::vector<SortKey> unionOrder; // ORDER BY of a UNION, over the result columns
    std::vector<ResultColumnInfo> columns;
    bool correlated = false; // reads names of a query around it
    // The statement's parameters: its "?" markers, then those of the saved
    // queries it runs. Types as far as the statement tells them; names of
    // saved queries' parameters (empty for markers).
    std::vector<ExprType> parameterTypes;
    std::vector<std::string> parameterNames;
    // The saved crosstab query the statement reads whole, which runs from
    // its own plan, not from this one; empty for every other statement.
    std::optional<std::string> crosstab;
};

} // namespace kelvara::driver::sql
