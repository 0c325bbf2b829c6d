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

struct KeyRange {
    std::optional<KeyBound> low, high;
};

RowSourcePtr makeIndexScan(std::unique_ptr<TableReader> reader, std::vector<std::size_t> columns,
                           std::size_t index, std::vector<KeyRange> ranges);

// Min (or, `greatest`, Max) of `column` over the whole table, whose `index`
// it leads: one row, the value of the row at the index's first (last)
// non-Null entry, Null when there is none. When the index cannot answer,
// `fallback` gives the row: the aggregate over a scan that owns `reader`.
RowSourcePtr makeIndexEnd(TableReader& reader, std::size_t column, std::size_t index,
                          bool greatest, RowSourcePtr fallback);

} // namespace kelvara::driver::sql
