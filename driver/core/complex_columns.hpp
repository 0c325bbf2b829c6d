#pragma once

#include "driver/core/catalog.hpp"
#include "driver/core/table_definition.hpp"

#include <memory>
#include <vector>

namespace kelvara::driver::detail {

// Gives each complex column of `definition` (Access 2007 and later) what it
// reads as. Its values live in a hidden "flat" table, one row each, which
// MSysComplexColumns names together with a template table whose columns tell
// the kind: multi-value and attachment columns read as their values (the
// attachments' file names) joined by ";"; version-history columns leave the
// definition, as Access keeps them out of view; complex columns of any other
// kind read as their key. Throws DriverError for damaged hidden tables, and
// for hidden tables that do not match each other (a definition swapped with
// another table's would otherwise show the column as its key).
void resolveComplexColumns(const std::shared_ptr<const DatabaseFile>& file,
                           const std::vector<CatalogEntry>& catalog, TableDefinition& definition);

} // namespace kelvara::driver::detail
