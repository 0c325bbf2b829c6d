#pragma once

#include "driver/saved_queries/query_definition.hpp"
#include "driver/saved_queries/saved_query.hpp"

namespace kelvara::driver::detail {

// Rebuilds a saved query from its stored definition: its kind, its SQL as
// Access shows it and its declared parameters. A definition that cannot be
// rebuilt gives a query with a defect rather than an exception, so that one
// damaged query does not hide the others.
SavedQuery rebuildQuery(const QueryDefinition& definition);

} // namespace kelvara::driver::detail
