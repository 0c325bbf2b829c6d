#pragma once

// The operators of a query plan. Each pulls rows from its input one at a
// time; those that must see every row first (sort, grouping, the build
// side of a join) collect them and take a MemoryBudget for the day they
// spill to disk.

#include "driver/core/database.hpp"
#include "driver/sql/bind/bound_expr.hpp"
#include "driver/sql/plan/physical_plan.hpp"
#include "driver/sql/execute/row_source.hpp"
#include "driver/sql/jet/functions.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace kelvara::driver::sql {

using RowSourcePtr = std::unique_ptr<RowSource>;

// Reads a table; only the listed columns are decoded, the others stay Null.
RowSourcePtr makeTableScan(std::unique_ptr<TableReader> reader, std::vector<std::size_t> columns);

// One row without columns: a SELECT without FROM.
RowSourcePtr makeSingleRow();

RowSourcePtr makeFilter(RowSourcePtr input, BoundExprPtr condition);

// Rows are the left row's columns followed by the right row's; the side an
// outer join keeps gets Nulls for the other side when nothing matches.
RowSourcePtr makeJoin(RowSourcePtr left, RowSourcePtr right, JoinPlan joinPlan);

// Rows of the group keys followed by the aggregates, one per group, in the
// order of the keys (Jet groups by sorting). Without keys, one row even over
// no rows. With `having`, only the groups whose row it holds for.
RowSourcePtr makeAggregate(RowSourcePtr input, std::vector<BoundExprPtr> keys,
                           std::vector<AggregateCall> aggregates, MemoryBudget budget = {},
                           BoundExprPtr having = {});

RowSourcePtr makeProject(RowSourcePtr input, std::vector<BoundExprPtr> outputs);

// The order of two values under ORDER BY: Nulls lowest, values Access cannot
// order against each other tie. Negative, zero or positive.
int sortOrder(const Value& x, const Value& y);

// Whether `a` sorts before `b` by `keys`, each ascending or descending.
bool rowBefore(const std::vector<SortKey>& keys, const Row& a, const Row& b);

// Nulls first ascending, last descending: Access sorts them lowest. Text
// without regard to case. Stable: rows that tie keep their order.
RowSourcePtr makeSort(RowSourcePtr input, std::vector<SortKey> keys, MemoryBudget budget = {});

// Drops rows whose first `width` columns equal an earlier row's. Beyond the
// budget the rows come in a different order (a sort follows it anyway).
RowSourcePtr makeDistinct(RowSourcePtr input, std::size_t width, MemoryBudget budget = {});
// The same over the given columns: a row is dropped when those equal an
// earlier row's.
RowSourcePtr makeDistinctOn(RowSourcePtr input, std::vector<std::size_t> columns,
                            MemoryBudget budget = {});

// TOP n or TOP n PERCENT (of the rows, rounded up). With `ties` keys, rows
// that tie with the last one on them come too, as Jet returns them.
RowSourcePtr makeTop(RowSourcePtr input, std::uint64_t count, bool percent,
                     std::vector<SortKey> ties);

// The rows of each input in turn, their first `width` columns.
RowSourcePtr makeConcat(std::vector<RowSourcePtr> inputs, std::size_t width);

} // namespace kelvara::driver::sql
