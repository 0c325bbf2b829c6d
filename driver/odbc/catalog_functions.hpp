#pragma once

#include "driver/core/database.hpp"
#include "driver/odbc/result_set.hpp"

#include <memory>
#include <optional>
#include <string>

namespace kelvara::driver::odbc {

// The arguments of a catalog function; nullopt where the application passed
// a null pointer.
struct CatalogArgs {
    std::optional<std::string> catalog;
    std::optional<std::string> schema;
    std::optional<std::string> table;
    std::optional<std::string> columnOrType; // COLUMN_NAME or TABLE_TYPE
};

// SQLTables, SQLColumns and SQLGetTypeInfo results with the columns ODBC
// defines for them. `odbc2` selects the ODBC 2 date type codes.
std::unique_ptr<ResultSet> listTables(Database& database, const CatalogArgs& args);
std::unique_ptr<ResultSet> listColumns(Database& database, const CatalogArgs& args, bool odbc2);
std::unique_ptr<ResultSet> listTypes(short dataType, bool odbc2);

// The keys and indexes of a table, named exactly (not a pattern); a table
// that does not exist has none.
std::unique_ptr<ResultSet> listPrimaryKeys(Database& database, const std::string& table);
std::unique_ptr<ResultSet> listStatistics(Database& database, const std::string& table,
                                          bool uniqueOnly);
// The columns that identify a row (SQL_BEST_ROWID): the primary key, else a
// unique index. Nothing changes a row's values behind a reader (SQL_ROWVER).
std::unique_ptr<ResultSet> listSpecialColumns(Database& database, const std::string& table,
                                              short identifierType, bool noNulls, bool odbc2);
// The relationships with enforced integrity that Access keeps in
// MSysRelationships; either table may be left out, not both.
std::unique_ptr<ResultSet> listForeignKeys(Database& database,
                                           const std::optional<std::string>& primaryTable,
                                           const std::optional<std::string>& foreignTable);

} // namespace kelvara::driver::odbc
