#pragma once

// Whether a table is better read through one of its indexes, given the
// conditions of WHERE that hold for each of its rows.

#include "driver/sql/bind/bound_expr.hpp"
#include "driver/sql/bind/table_schema.hpp"
#include "driver/sql/plan/physical_plan.hpp"

#include <optional>
#include <string>
#include <vector>

namespace kelvara::driver::sql {

struct IndexChoice {
    std::size_t index = 0;
    std::vector<KeyRange> ranges; // one range, unless `listed` holds an IN list's values
    // The IN list's constants, in WHERE's bound expressions: only the plan
    // that reads through the index copies them, as a list may be long.
    std::vector<const Value*> listed;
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
std::optional<IndexChoice> chooseIndex(const TableSchema& table,
                                       const std::vector<BoundExprPtr>& where, std::size_t offset,
                                       std::size_t width);

// Whether the values of a column of `kind` can be looked up in an index by
// a join: whole and floating numbers, which equal the outer keys as numbers
// do.
bool joinableByIndex(ColumnKind kind);

} // namespace kelvara::driver::sql
