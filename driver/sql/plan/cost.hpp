#pragma once

// Rough costs of the ways a join or an ordered read can go, in units of
// about a microsecond on a current machine, from the number of rows each
// side is expected to have. Only their comparison matters: the planner
// takes the cheaper way. The constants come from timing each operator on
// the benchmark files (bench/sql_bench.cpp).

#include "driver/sql/bind/table_schema.hpp"
#include "driver/sql/plan/physical_plan.hpp"

#include <cstddef>

namespace kelvara::driver::sql {

struct SideEstimate {
    double rows = 0;
    std::size_t width = 0; // columns of its rows
};

// Builds a table of `build`'s rows and probes it with `probe`'s; both sides
// go through spill files when the table outgrows the budget.
double hashJoinCost(const SideEstimate& probe, const SideEstimate& build, MemoryBudget budget);

// Reads and checks an index of `innerRows` entries once, looks each outer
// row up in it and reads `matches` inner rows by their pointers, in an
// order unrelated to the table's. Infinite when the entries do not fit the
// budget.
double indexJoinCost(const SideEstimate& outer, double innerRows, std::size_t entryBytes,
                     double matches, MemoryBudget budget);

// Reads a table and sorts its rows, spilling beyond the budget. Sorting is
// cheap beside reading; spilling is not.
double sortedScanCost(const SideEstimate& table, MemoryBudget budget);

// Reads and checks an index, then reads `fetched` of the table's rows in
// its order (all of them, or the first n of TOP n), in the worst case each
// from another page than the row before, kept at hand while they fit half
// the budget. Infinite when the entries do not fit the budget.
double indexOrderCost(const SideEstimate& table, double fetched, std::size_t entryBytes,
                      MemoryBudget budget);

// The bytes a row of `table` holds in memory as an entry of `index` while
// the index is read in full and checked against the table.
std::size_t indexEntryBytes(const TableSchema& table, std::size_t index);

} // namespace kelvara::driver::sql
