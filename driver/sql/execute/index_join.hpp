#pragma once

// A join that looks each outer row's key up in an index of the inner
// table, whose first column is the join column, and reads the inner rows
// it finds by their row pointers: no table of the inner rows is built. The
// index is read in full once and checked against the table's rows (see
// checked_index.hpp); when it fails the check, the join hashes the inner
// table instead, with the same result.

#include "driver/sql/execute/operators.hpp"

namespace kelvara::driver::sql {

// `inner` reads the table `plan` names.
RowSourcePtr makeIndexJoin(RowSourcePtr outer, std::unique_ptr<TableReader> inner,
                           IndexJoinPlan plan);

} // namespace kelvara::driver::sql
