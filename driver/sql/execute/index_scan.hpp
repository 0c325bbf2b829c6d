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

} // namespace kelvara::driver::sql
