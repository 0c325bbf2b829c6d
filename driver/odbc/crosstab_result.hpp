#pragma once

#include "driver/core/database.hpp"
#include "driver/odbc/result_set.hpp"
#include "driver/saved_queries/saved_query.hpp"

#include <memory>
#include <string_view>

namespace kelvara::driver::odbc {

// Runs a saved crosstab query from its plan: the cells are read when it is
// prepared (the column headings may come from them), the rows as they are
// fetched. Throws DriverError as the two statements of the plan do.
std::unique_ptr<ResultSet> prepareCrosstab(Database& database, const CrosstabPlan& plan);

// The saved crosstab query `name`, prepared; nullptr when no crosstab query
// has that name. Throws HYC00 for one with parameters.
std::unique_ptr<ResultSet> prepareSavedCrosstab(Database& database, std::string_view name);

} // namespace kelvara::driver::odbc
