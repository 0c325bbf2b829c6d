#include "driver/core/complex_columns.hpp"

#include "driver/core/file_error.hpp"
#include "driver/core/format.hpp"
#include "driver/core/text.hpp"
#include "driver/core/table_reader_impl.hpp"

#include <algorithm>
#include <map>

namespace kelvara::driver::detail {
namespace {

// One row of MSysComplexColumns: the tables behind one complex column.
struct ComplexTables {
    std::uint32_t flatTable = 0;
    std::uint32_t templateTable = 0;
};

enum class ComplexKind : std::uint8_t { MultiValue, Attachment, VersionHistory, Unknown };

const CatalogEntry* findById(const std::vector<CatalogEntry>& catalog, std::uint32_t id) {
    for (const CatalogEntry& entry : catalog) {
        if (entry.link == TableLink::None && entry.definitionPage == id) {
            return &entry;
        }
    }
    return nullptr;
}

std::size_t columnNamed(const TableDefinition& definition, const std::string& name) {
    for (std::size_t i = 0; i < definition.columns.size(); ++i) {
        if (equalText(definition.columns[i].name, name)) {
            return i;
        }
    }
    return definition.columns.size();
}

TableDefinition definitionOf(const DatabaseFile& file, const CatalogEntry& entry) {
    return readTableDefinition(file, entry.definitionPage, entry.name);
}

std::map<std::uint32_t, ComplexTables> readComplexColumns(
    const std::shared_ptr<const DatabaseFile>& file, const std::vector<CatalogEntry>& catalog) {
    std::map<std::uint32_t, ComplexTables> tables;
    const auto entry = std::find_if(catalog.begin(), catalog.end(), [](const CatalogEntry& e) {
        return e.link == TableLink::None && equalText(e.name, "MSysComplexColumns");
    });
    if (entry == catalog.end()) {
        return tables;
    }
    TableDefinition definition = definitionOf(*file, *entry);
    const std::size_t id = columnNamed(definition, "ComplexID");
    const std::size_t flat = columnNamed(definition, "FlatTableID");
    const std::size_t kind = columnNamed(definition, "ComplexTypeObjectID");
    const std::size_t count = definition.columns.size();
    if (id == count || flat == count || kind == count) {
        // Another table's definition in its place, which would leave every
        // complex column a bare key.
        throwTableDamaged(file->pages->path(), entry->name,
                          "it lacks the columns that name the hidden tables.");
    }
    TableReaderImpl reader(file, std::move(definition));
    Value value;
    const auto integer = [&](std::size_t column) {
        reader.read(column, value);
        return value.type == Value::Type::Integer ? static_cast<std::uint32_t>(value.integer) : 0U;
    };
    while (reader.next()) {
        const std::uint32_t key = integer(id);
        tables[key] = {integer(flat), integer(kind)};
    }
    return tables;
}

// The kinds a multi-value list can hold.
bool isListable(const ColumnInfo& column, const ColumnLayout& layout) {
    switch (column.kind) {
    case ColumnKind::Byte:
    case ColumnKind::Int16:
    case ColumnKind::Int32:
    case ColumnKind::Int64:
    case ColumnKind::Float32:
    case ColumnKind::Float64:
    case ColumnKind::Guid:
    case ColumnKind::Numeric:
    case ColumnKind::Text:
        return layout.storage == Storage::Plain;
    default:
        return false;
    }
}

// What the template table's columns make of a complex column: one column of
// a plain kind is a multi-value list; file name, type, data, time stamp,
// flags and URL an attachment; a memo and its date a memo's history.
ComplexKind kindOf(const TableDefinition& templateTable) {
    std::map<ColumnKind, int> counts;
    for (const ColumnInfo& column : templateTable.columns) {
        ++counts[column.kind];
    }
    if (templateTable.columns.size() == 1) {
        return isListable(templateTable.columns.front(), templateTable.layouts.front())
                   ? ComplexKind::MultiValue
                   : ComplexKind::Unknown;
    }
    if (templateTable.columns.size() >= 6 && counts[ColumnKind::Memo] >= 1 &&
        counts[ColumnKind::Text] >= 2 && counts[ColumnKind::Ole] >= 1 &&
        counts[ColumnKind::DateTime] >= 1 && counts[ColumnKind::Int32] >= 1) {
        return ComplexKind::Attachment;
    }
    if (counts[ColumnKind::Memo] >= 1 && counts[ColumnKind::DateTime] >= 1) {
        return ComplexKind::VersionHistory;
    }
    return ComplexKind::Unknown;
}

// The column of the flat table that holds the value to show: the single
// value of a multi-value list, the file name of an attachment.
std::size_t shownColumn(const TableDefinition& flat, const TableDefinition& templateTable,
                        ComplexKind kind) {
    if (kind == ComplexKind::MultiValue) {
        return columnNamed(flat, templateTable.columns.front().name);
    }
    const std::size_t named = columnNamed(flat, "FileName");
    if (named != flat.columns.size()) {
        return named;
    }
    for (const ColumnInfo& column : templateTable.columns) {
        if (column.kind == ColumnKind::Text) {
            return columnNamed(flat, column.name);
        }
    }
    return flat.columns.size();
}

// The flat table's key to the row of the main table: the Long Integer column
// that the template does not have and that is not the flat table's own
// AutoNumber.
std::size_t keyColumn(const TableDefinition& flat, const TableDefinition& templateTable) {
    for (std::size_t i = 0; i < flat.columns.size(); ++i) {
        const ColumnInfo& column = flat.columns[i];
        if (column.kind == ColumnKind::Int32 && !column.autoNumber &&
            columnNamed(templateTable, column.name) == templateTable.columns.size()) {
            return i;
        }
    }
    return flat.columns.size();
}

// Every key's values in their character form, joined by ";" in the order
// the flat table stores them.
std::shared_ptr<const ValueLists> readValueLists(const std::shared_ptr<const DatabaseFile>& file,
                                                 TableDefinition flat, std::size_t keyIndex,
                                                 std::size_t shownIndex) {
    auto lists = std::make_shared<ValueLists>();
    TableReaderImpl reader(file, std::move(flat));
    Value key;
    Value shown;
    while (reader.next()) {
        reader.read(keyIndex, key);
        reader.read(shownIndex, shown);
        if (key.type != Value::Type::Integer || shown.isNull()) {
            continue;
        }
        std::string& list = (*lists)[static_cast<std::int32_t>(key.integer)];
        if (!list.empty()) {
            list += ';';
        }
        appendCharacterForm(shown, list);
    }
    return lists;
}

// Access makes a flat table of its template's columns and two more (the key
// of the row the values belong to and an AutoNumber of its own). A template
// whose columns the flat table lacks, or a flat table without a key, is
// another table's definition reached through damage: reading on would show
// the column as a bare key, or as another column's values.
[[noreturn]] void hiddenTablesDiffer(const DatabaseFile& file, const std::string& table,
                                     const ColumnInfo& column) {
    throwTableDamaged(file.pages->path(), table,
                      "the hidden tables that hold the values of its column '" + column.name +
                          "' do not match each other.");
}

bool holdsTemplate(const TableDefinition& flat, const TableDefinition& templateTable) {
    return std::all_of(templateTable.columns.begin(), templateTable.columns.end(),
                       [&](const ColumnInfo& column) {
                           const std::size_t found = columnNamed(flat, column.name);
                           return found != flat.columns.size() &&
                                  flat.columns[found].kind == column.kind;
                       });
}

// Makes `column` read as the joined values of its flat table.
void readAsValueList(const std::shared_ptr<const DatabaseFile>& file, TableDefinition flat,
                     const TableDefinition& templateTable, ComplexKind kind,
                     const std::string& table, ColumnInfo& column, ColumnLayout& layout) {
    const std::size_t keyIndex = keyColumn(flat, templateTable);
    const std::size_t shownIndex = shownColumn(flat, templateTable, kind);
    if (keyIndex == flat.columns.size() || shownIndex == flat.columns.size()) {
        hiddenTablesDiffer(*file, table, column);
    }
    layout.valueLists = readValueLists(file, std::move(flat), keyIndex, shownIndex);
    layout.storage = Storage::ValueList;
    layout.kind = ColumnKind::Memo;
    column.kind = ColumnKind::Memo;
    column.nullable = true;
    column.autoNumber = false;
}

void resolveColumn(const std::shared_ptr<const DatabaseFile>& file,
                   const std::vector<CatalogEntry>& catalog, const ComplexTables& tables,
                   const std::string& table, ColumnInfo& column, ColumnLayout& layout) {
    const CatalogEntry* templateEntry = findById(catalog, tables.templateTable);
    const CatalogEntry* flatEntry = findById(catalog, tables.flatTable);
    if (templateEntry == nullptr || flatEntry == nullptr) {
        return;
    }
    const TableDefinition templateTable = definitionOf(*file, *templateEntry);
    TableDefinition flat = definitionOf(*file, *flatEntry);
    if (!holdsTemplate(flat, templateTable)) {
        hiddenTablesDiffer(*file, table, column);
    }
    const ComplexKind kind = kindOf(templateTable);
    if (kind == ComplexKind::VersionHistory) {
        layout.storage = Storage::VersionHistory;
    } else if (kind != ComplexKind::Unknown) {
        readAsValueList(file, std::move(flat), templateTable, kind, table, column, layout);
    }
}

void dropVersionHistory(TableDefinition& definition) {
    for (std::size_t i = definition.layouts.size(); i-- > 0;) {
        if (definition.layouts[i].storage == Storage::VersionHistory) {
            definition.layouts.erase(definition.layouts.begin() + static_cast<std::ptrdiff_t>(i));
            definition.columns.erase(definition.columns.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
}

} // namespace

void resolveComplexColumns(const std::shared_ptr<const DatabaseFile>& file,
                           const std::vector<CatalogEntry>& catalog, TableDefinition& definition) {
    const bool hasComplex =
        std::any_of(definition.layouts.begin(), definition.layouts.end(),
                    [](const ColumnLayout& layout) { return layout.storage == Storage::ComplexKey; });
    if (!hasComplex) {
        return;
    }
    const std::map<std::uint32_t, ComplexTables> complexColumns = readComplexColumns(file, catalog);
    for (std::size_t i = 0; i < definition.columns.size(); ++i) {
        ColumnLayout& layout = definition.layouts[i];
        const auto found = complexColumns.find(layout.complexId);
        if (layout.storage == Storage::ComplexKey && found != complexColumns.end()) {
            resolveColumn(file, catalog, found->second, definition.name, definition.columns[i],
                          layout);
        }
    }
    dropVersionHistory(definition);
}

} // namespace kelvara::driver::detail
