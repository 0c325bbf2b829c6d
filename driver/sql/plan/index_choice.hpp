#pragma once

// Whether a table is better read through one of its indexes, given the
// conditions of WHERE that hold for each of its rows.

#include "driver/sql/bind/bound_expr.hpp"
#include "driver/sql/execute/index_scan.hpp"

#include <optional>
#include <string>
#include <vector>

namespace kelvara::driver::sql {

struct IndexChoice {
    std::size_t index = 0;
    std::vector<KeyRange> ranges; // one range, unless `listed` holds an IN list's keys
    std::optional<IndexKeyList> listed;
    bool pointLookups = false; // each range one key: equality or IN
    std::size_t lookups = 1;   // keys or ranges searched
    std::string description;   // for EXPLAIN
};

// Looks at the conjuncts of WHERE that compare one of the table's columns
// (slots [offset, offset + width) of the row) with constants: equality, IN,
// BETWEEN and a pair of bounds. An index pays when its first column is one
// of them: an equality first (a primary key or unique index before others),
// then IN, then a bounded range. A bound on one side only, or a condition an
// index cannot narrow (<>, LIKE, an expression), leaves the table to a scan.
std::optional<IndexChoice> chooseIndex(const TableReader& table,
                                       const std::vector<BoundExprPtr>& where, std::size_t offset,
                                       std::size_t width);

// Reads `reader` through the chosen index.
RowSourcePtr makeChosenIndexScan(std::unique_ptr<TableReader> reader,
                                 std::vector<std::size_t> columns, IndexChoice choice);

} // namespace kelvara::driver::sql
