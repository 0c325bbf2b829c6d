#pragma once

#include "driver/sql/plan/logical_plan.hpp"
#include "driver/sql/plan/physical_plan.hpp"

namespace kelvara::driver::sql {

// Turns a bound query into a physical plan, taking its parts. Per SELECT:
// FROM (joins on equality keys become hash joins; conditions of WHERE that
// tie the two sides of a comma join become its keys) -> WHERE -> grouping
// -> HAVING -> the select list -> DISTINCT -> ORDER BY -> TOP; a UNION
// concatenates its SELECTs, drops repeated rows unless ALL, then sorts.
// The rows it gives start with the result columns.
// Derived tables, saved queries and subqueries are planned with the rest.
// Operators that collect rows keep within `budget`, spilling beyond it.
// Each node carries its note: what it does, the index it reads and the
// rows it is expected to give (EXPLAIN shows them). No table is opened.
PhysicalPlan planQuery(LogicalQuery& query, MemoryBudget budget = {});

} // namespace kelvara::driver::sql
