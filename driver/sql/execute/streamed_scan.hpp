#pragma once

#include "driver/core/database.hpp"
#include "driver/sql/execute/compiled_filter.hpp"
#include "driver/sql/execute/row_source.hpp"

#include <memory>
#include <optional>
#include <vector>

namespace kelvara::driver::sql {

// Reads a table row by row, checking `filter` (when given) on the columns
// it reads before anything else of the row is decoded, then `residual`
// (the terms the filter could not take, evaluated over the table's row with
// the statement's `columns` decoded); the other values are decoded only
// when value() first asks for them, or all at once by row(). So rows the
// filter drops cost no decoding of their long values, and a client that
// reads a few columns of a wide table decodes no more. Its rows are the
// table's `outputs` (table columns, in the order a select list names them).
std::unique_ptr<RowSource> makeStreamedScan(std::unique_ptr<TableReader> reader,
                                            std::vector<std::size_t> columns,
                                            std::vector<std::size_t> outputs,
                                            std::optional<CompiledFilter> filter,
                                            std::vector<BoundExprPtr> residual);

} // namespace kelvara::driver::sql
