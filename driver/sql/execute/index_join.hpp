#pragma once

// A join that looks each outer row's key up in an index of the inner
// table, whose first column is the join column, and reads the inner rows
// it finds by their row pointers: no table of the inner rows is built. The
// index is read in full once and checked against the table's rows (see
// checked_index.hpp); when it fails the check, the join hashes the inner
// table instead, with the same result.

#include "driver/sql/execute/operators.hpp"

namespace kelvara::driver::sql {

struct IndexJoinPlan {
    ast::JoinKind kind = ast::JoinKind::Inner; // or Left: the outer side is the left one
    std::size_t outerWidth = 0;
    std::size_t innerWidth = 0;
    BoundExprPtr outerKey;                  // over the outer row
    std::size_t index = 0;                  // of the inner table
    std::vector<std::size_t> innerColumns;  // the inner columns decoded
    BoundExprPtr residual;                  // over the joined row; empty: none
    MemoryBudget budget;                    // for the hash join it may fall back to
};

// Whether the values of a column of `kind` can be looked up in an index:
// whole and floating numbers, which equal the outer keys as numbers do.
bool joinableByIndex(ColumnKind kind);

RowSourcePtr makeIndexJoin(RowSourcePtr outer, std::unique_ptr<TableReader> inner,
                           IndexJoinPlan plan);

} // namespace kelvara::driver::sql
