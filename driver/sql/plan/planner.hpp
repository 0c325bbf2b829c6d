#pragma once

#include "driver/sql/bind/logical_query.hpp"
#include "driver/sql/execute/operators.hpp"

#include <string>
#include <vector>

namespace kelvara::driver::sql {

// Turns a bound query into operators, taking its parts. Per SELECT:
// FROM (joins on equality keys become hash joins; conditions of WHERE that
// tie the two sides of a comma join become its keys) -> WHERE -> grouping
// -> HAVING -> the select list -> DISTINCT -> ORDER BY -> TOP; a UNION
// concatenates its SELECTs, drops repeated rows unless ALL, then sorts.
// The rows it gives start with the result columns.
// Operators that collect rows keep within `budget`, spilling beyond it.
// With `explain`, each operator chosen adds a line to it, inputs before
// the operators that read them (EXPLAIN shows them).
RowSourcePtr planQuery(LogicalQuery& query, MemoryBudget budget = {},
                       std::vector<std::string>* explain = nullptr);

} // namespace kelvara::driver::sql
