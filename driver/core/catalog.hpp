#pragma once

#include "driver/core/database_file.hpp"

#include <cstdint>
#include <memory>
#include <map>
#include <string>
#include <vector>

namespace kelvara::driver::detail {

// Where a table's rows live.
enum class TableLink : std::uint8_t {
    None,   // in this file
    Access, // in a table of another Access file
    Odbc,   // behind an ODBC data source
};

// One table listed in the system catalog (MSysObjects).
struct CatalogEntry {
    std::string name;
    std::uint32_t definitionPage = 0;      // also the table's id in the catalog
    bool system = false;                   // a system or hidden table
    std::vector<unsigned char> properties; // the table's design properties, as stored
    TableLink link = TableLink::None;
    std::string linkedDatabase; // Access: the other file, as the linking database stored it
    std::string foreignName;    // the table's name behind the link
    std::string connect;        // ODBC: the connection string
};

// The design properties of one column that change how it reads.
struct ColumnProperties {
    bool required = false;
    int resultType = -1; // a calculated column's result type; -1 when none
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

// The properties of each column (names folded for comparison) in a table's
// stored design properties. Damaged properties count as none.
std::map<std::string, ColumnProperties> columnProperties(
    const DatabaseFile& file, const std::vector<unsigned char>& properties);

} // namespace kelvara::driver::detail
