#pragma once

#include "driver/core/database.hpp"
#include "driver/odbc/result_set.hpp"
#include "driver/saved_queries/saved_query.hpp"

#include <memory>
#include <string_view>

namespace kelvara::driver::odbc {

// Runs a saved crosstab query from its plan. Without parameters the cells
// are read when it is prepared (the column headings may come from them);
// with parameters at each execution, which needs the headings listed in the
// query. The rows are read as they are fetched. Throws DriverError as the
// two statements of the plan do, 07002 naming the parameters left unbound,
// HYC00 for parameters with unlisted headings.
std::unique_ptr<ResultSet> prepareCrosstab(Database& database, const SavedQuery& query);

// The saved crosstab query `name`, prepared; nullptr when no crosstab query
// has that name.
std::unique_ptr<ResultSet> prepareSavedCrosstab(Database& database, std::string_view name);

} // namespace kelvara::driver::odbc
