#pragma once

#include "driver/sql/plan/logical_plan.hpp"
#include "driver/sql/execute/operator_tree.hpp"
#include "driver/sql/execute/operators.hpp"
#include "driver/sql/execute/table_source.hpp"

#include <string>
#include <vector>

namespace kelvara::driver::sql {

// Turns a bound query into operators, taking its parts. Per SELECT:
// FROM (joins on equality keys become hash joins; conditions of WHERE that
// tie the two sides of a comma join become its keys) -> WHERE -> grouping
// -> HAVING -> the select list -> DISTINCT -> ORDER BY -> TOP; a UNION
// concatenates its SELECTs, drops repeated rows unless ALL, then sorts.
// The rows it gives start with the result columns.
// Derived tables, saved queries and subqueries are planned with the rest.
// Tables are opened through `tables`. Operators that collect rows keep
// within `budget`, spilling beyond it.
// Each operator carries its note: what it does, the index it reads and the
// rows it is expected to give (EXPLAIN shows them).
OperatorTree planQuery(LogicalQuery& query, TableSource& tables, MemoryBudget budget = {});

} // namespace kelvara::driver::sql
