#pragma once

// What the binder and the planner know of a table: its definition, never
// its rows. Only the executor opens a table to read them.

#include "driver/core/database.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace kelvara::driver::sql {

struct TableSchema {
    std::string name; // as the database spells it
    std::vector<ColumnInfo> columns;
    std::vector<IndexInfo> indexes;
    // Per index: whether it can be searched (TableReader::canSeek).
    std::vector<bool> searchable;
    // The rows the definition records: an estimate, never above the rows
    // the table holds.
    std::uint64_t recordedRows = 0;
};

TableSchema schemaOf(const TableReader& table);

} // namespace kelvara::driver::sql
