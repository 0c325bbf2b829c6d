#pragma once

#include "driver/saved_queries/query_definition.hpp"

#include <string>
#include <vector>

namespace kelvara::driver::detail {

// The text after FROM, from a query's Table rows (its sources, in stored
// order) and Join rows. Each join takes the sources holding its two names
// out of the list and puts their join at its end, so later joins nest
// around earlier ones and sources joined to nothing stay first, comma
// separated, as Access writes them. A join between two names already
// joined to each other adds its condition to that join. Throws
// DefinitionDefect for an unknown join type or joins that disagree.
std::string fromClause(const std::vector<const DefinitionRow*>& tables,
                       const std::vector<const DefinitionRow*>& joins);

} // namespace kelvara::driver::detail
