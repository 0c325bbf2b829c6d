#pragma once

#include "driver/core/database.hpp"
#include "driver/core/database_file.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace kelvara::driver::detail {

// How a column's stored bytes become its value, beyond its kind.
enum class Storage : std::uint8_t {
    Plain,      // the kind's own layout
    Calculated, // a header, then the result in the layout of the result type
    ValueList,  // a key to rows of a hidden table: a multi-value or attachment column
    ComplexKey, // a key to rows of a hidden table of a kind not known: the key itself
    VersionHistory, // a key to the past texts of an append-only memo; never shown
    Raw,        // a type not known: the bytes as stored
};

// The values of a multi-value or attachment column by the key its rows
// store, each list in its character form joined by ";".
using ValueLists = std::unordered_map<std::int32_t, std::string>;

// Where and how one column is stored in a row.
struct ColumnLayout {
    ColumnKind kind = ColumnKind::Unsupported;
    Storage storage = Storage::Plain;
    unsigned char storedType = 0;  // the type byte of the definition
    std::uint16_t number = 0;      // position in the row, counting deleted columns; its null bit
    bool fixed = false;            // stored in the fixed part of the row
    std::uint16_t fixedOffset = 0; // after the column count
    std::uint16_t varIndex = 0;    // entry in the row's variable column table
    std::uint16_t size = 0;        // bytes of a fixed column
    std::uint8_t scale = 0;        // Numeric
    std::uint32_t complexId = 0;   // a complex column's entry in MSysComplexColumns
    std::shared_ptr<const ValueLists> valueLists; // ValueList columns, filled on opening
};

// Everything the reader needs to know about a table.
struct TableDefinition {
    std::string name;
    std::uint32_t definitionPage = 0;
    std::vector<ColumnInfo> columns;   // in column order
    std::vector<ColumnLayout> layouts; // parallel to columns
    bool hasVariableColumns = false;
    std::vector<unsigned char> usageMap; // the record that lists the table's pages
    // The number of rows the definition records. Access may leave it short
    // of the rows the table holds, never above them.
    std::uint32_t recordedRows = 0;
    // Its indexes; none when their definitions do not hold together (the
    // table is still read, by its data pages).
    std::vector<IndexInfo> indexes;
};

// Reads the table definition that starts on page `page`, checking every
// offset against the bytes that hold it. Throws DriverError for a damaged
// definition. Nullability comes from the column flags alone here; the
// "Required" property is applied by the caller.
TableDefinition readTableDefinition(const DatabaseFile& file, std::uint32_t page,
                                    const std::string& name);

// Gives a calculated column the kind of its "ResultType" property, the type
// byte of the value after its header.
void applyResultType(unsigned char resultType, ColumnInfo& info, ColumnLayout& layout);

// Finds the row that a row pointer (page << 8 | row) designates and copies
// its bytes. Throws DriverError when it does not exist.
std::vector<unsigned char> readPointedRow(const DatabaseFile& file, std::uint32_t pointer);

} // namespace kelvara::driver::detail
