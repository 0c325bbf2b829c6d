#pragma once

#include "driver/core/database.hpp"
#include "driver/odbc/result_set.hpp"
#include "driver/saved_queries/saved_query.hpp"

#include <memory>

namespace kelvara::driver::odbc {

// Runs a saved crosstab query from its plan: the cells are read when it is
// prepared (the column headings may come from them), the rows as they are
// fetched. Throws DriverError as the two statements of the plan do.
std::unique_ptr<ResultSet> prepareCrosstab(Database& database, const CrosstabPlan& plan);

} // namespace kelvara::driver::odbc
