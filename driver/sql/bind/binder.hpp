#pragma once

#include "driver/core/database.hpp"
#include "driver/sql/bind/bound_select.hpp"
#include "driver/sql/parse/select_statement.hpp"

#include <vector>

namespace kelvara::driver::sql {

// Fills `out` for `statement` over a table with `tableColumns`. Throws
// DriverError as BoundQuery's constructor documents.
void bindSelect(const SelectStatement& statement, const std::vector<ColumnInfo>& tableColumns,
                BoundSelect& out);

} // namespace kelvara::driver::sql
