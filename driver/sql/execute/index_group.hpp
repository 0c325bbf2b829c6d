#pragma once

// Grouping a whole table on one column by counting along a checked index
// that column leads (see checked_index.hpp): the entries are in key order,
// so each run of equal keys is a group and its length its count; no row
// is hashed. The key of each group is read from the first row of its run.

#include "driver/sql/execute/operators.hpp"

#include <vector>

namespace kelvara::driver::sql {

// Rows of the group key followed by one value per aggregate of `kinds`
// (Count(*), or Count of the key column, which passes over its Nulls),
// Nulls' group first, then in key order; with `having`, only the groups
// whose row it holds for. When the index fails its check, the rows of
// `fallback` (the same grouping over a scan that owns `reader`, without
// HAVING) are taken instead.
RowSourcePtr makeIndexGroup(TableReader& reader, std::size_t column, std::size_t index,
                            std::vector<AggregateKind> kinds, BoundExprPtr having,
                            RowSourcePtr fallback);

} // namespace kelvara::driver::sql
