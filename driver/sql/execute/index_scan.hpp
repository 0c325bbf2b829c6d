#pragma once

// Reading a table through one of its indexes: the rows whose first index
// column lies in one of a few ranges, in key order, fetched by their row
// pointers. When the index cannot answer (a type it is not searched by, or
// a page that fails a check) the operator reads the whole table instead;
// the condition the ranges came from stays above it as a filter, so either
// way exactly the matching rows come out.

#include "driver/sql/execute/operators.hpp"

#include <optional>
#include <string>

namespace kelvara::driver::sql {

// Every row of a table in the order of an index's first column, Nulls
// first, read by their row pointers: the rows of a scan sorted on that
// column, without the sort. The index is read in full and checked against
// the table's rows first (see checked_index.hpp); when it fails the check,
// the table is read and sorted within `budget` instead.
RowSourcePtr makeIndexOrderScan(std::unique_ptr<TableReader> reader, std::vector<std::size_t> columns,
                                std::size_t index, MemoryBudget budget);

RowSourcePtr makeIndexScan(std::unique_ptr<TableReader> reader, std::vector<std::size_t> columns,
                           std::size_t index, std::vector<KeyRange> ranges);

// Min (or, `greatest`, Max) of `column` over the whole table, whose `index`
// it leads: one row, the value of the row at the index's first (last)
// non-Null entry, Null when there is none. When the index cannot answer,
// `fallback` gives the row: the aggregate over a scan that owns `reader`.
RowSourcePtr makeIndexEnd(TableReader& reader, std::size_t column, std::size_t index,
                          bool greatest, RowSourcePtr fallback);

} // namespace kelvara::driver::sql
