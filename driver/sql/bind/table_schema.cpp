/*
 * Copies a table's name, column and index definitions and recorded row count into a TableSchema,
 * and records for each index whether the table can seek on it.
 */
#include "driver/sql/bind/table_schema.hpp"

namespace kelvara::driver::sql {

TableSchema schemaOf(const TableReader& table) {
    TableSchema schema;
    schema.name = table.name();
    schema.columns = table.columns();
    schema.indexes = table.indexes();
    for (std::size_t i = 0; i < schema.indexes.size(); ++i)
        schema.searchable.push_back(table.canSeek(i));
    schema.recordedRows = table.recordedRows();
    return schema;
}

} // namespace kelvara::driver::sql
