#pragma once

#include "driver/core/database_file.hpp"

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace kelvara::driver::detail {

// One table listed in the system catalog (MSysObjects).
struct CatalogEntry {
    std::string name;
    std::uint32_t definitionPage = 0;
    bool system = false;                   // a system or hidden table
    std::vector<unsigned char> properties; // the table's design properties, as stored
};

// What the catalog lists. A damaged catalog still gives the tables read
// before the damage, so that they can be read; `damage` then says what is
// wrong, and any other table may be lost.
struct Catalog {
    std::vector<CatalogEntry> tables;
    std::string damage; // the error that stopped the reading; empty: none
};

// Reads the tables of the catalog, whose own definition is always page 2,
// with the same row reader as every other table. Throws DriverError when
// that definition cannot be read.
Catalog readCatalog(const std::shared_ptr<const DatabaseFile>& file);

// The columns (names folded for comparison) whose "Required" property is
// set in a table's stored design properties. Damaged properties count as
// none: they only refine nullability.
std::set<std::string> requiredColumns(const DatabaseFile& file,
                                      const std::vector<unsigned char>& properties);

} // namespace kelvara::driver::detail
