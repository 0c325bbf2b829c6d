/*
 * Reads a database's saved queries from two system tables and rebuilds each one into a SavedQuery.
 * catalogQueries picks the query objects from MSysObjects with their names and flags,
 * readDefinitions attaches each object's MSysQueries rows by object id, and readQueries passes
 * every definition to rebuildQuery in catalog order. Listing and lookup sit on that path.
 * checkRunnable then judges a rebuilt query by its defect and kind. A missing MSysObjects gives no
 * queries, and a missing MSysQueries gives definitions with no rows.
 */
#include "driver/saved_queries/saved_query.hpp"

#include "driver/core/error.hpp"
#include "driver/core/text.hpp"
#include "driver/core/sqlstate.hpp"
#include "driver/saved_queries/jet_names.hpp"
#include "driver/saved_queries/query_definition.hpp"
#include "driver/saved_queries/query_text.hpp"

#include <map>
#include <memory>

namespace kelvara::driver {
namespace {

using detail::DefinitionRow;
using detail::QueryDefinition;

constexpr std::int64_t kQueryObject = 5; // MSysObjects.Type

// A system table, or nullptr for a file without it: a database that has
// never held a query may lack MSysQueries.
std::unique_ptr<TableReader> openSystemTable(Database& database, std::string_view name) {
    try {
        return database.openTable(name);
    } catch (const DriverError& error) {
        if (std::string_view(error.sqlstate()) == sqlstate::kTableNotFound) {
            return nullptr;
        }
        throw;
    }
}

// Finds a column of a system table by name; nullopt when the file's version
// of the table has no such column.
std::optional<std::size_t> columnOf(const TableReader& table, std::string_view name) {
    const auto& columns = table.columns();
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (equalText(columns[i].name, name)) {
            return i;
        }
    }
    return std::nullopt;
}

// Unlike columnOf, a missing column stops the whole read here with a general error that names the
// table and the column.
std::size_t requiredColumn(const TableReader& table, std::string_view name) {
    if (const auto column = columnOf(table, name)) {
        return *column;
    }
    throw DriverError(sqlstate::kGeneralError,
                      "The saved queries cannot be read: the system table " + table.name() +
                          " has no column " + std::string(name) + ".");
}

// A missing column, or a value that is not an integer such as a null, reads as 0; scratch is
// reused across reads.
std::int64_t integerAt(TableReader& table, std::optional<std::size_t> column, Value& scratch) {
    if (!column) {
        return 0;
    }
    table.read(*column, scratch);
    return scratch.type == Value::Type::Integer ? scratch.integer : 0;
}

// Text as Access stores it, with its Windows line ends made "\n".
std::string textAt(TableReader& table, std::size_t column, Value& scratch) {
    // A value that is not text, such as a null, gives the empty string.
    table.read(column, scratch);
    if (scratch.type != Value::Type::Text) {
        return {};
    }
    std::string text;
    text.reserve(scratch.bytes.size());
    for (std::size_t i = 0; i < scratch.bytes.size(); ++i) {
        const char c = scratch.bytes[i];
        // "\r\n" collapses to "\n" and a lone "\r" becomes "\n": "a\r\nb\rc" gives "a\nb\nc".
        if (c != '\r') {
            text += c;
        } else if (i + 1 == scratch.bytes.size() || scratch.bytes[i + 1] != '\n') {
            text += '\n';
        }
    }
    return text;
}

// The queries of the catalog (MSysObjects), keyed by object id, in catalog
// order; with `onlyName`, just the one of that name.
std::vector<std::pair<std::int64_t, QueryDefinition>> catalogQueries(
    Database& database, std::optional<std::string_view> onlyName) {
    std::vector<std::pair<std::int64_t, QueryDefinition>> queries;
    auto catalog = openSystemTable(database, "MSysObjects");
    if (!catalog) {
        return queries;
    }
    // All four columns must exist; a catalog that lacks one fails the read rather than giving no
    // queries.
    const std::size_t idColumn = requiredColumn(*catalog, "Id");
    const std::size_t nameColumn = requiredColumn(*catalog, "Name");
    const std::size_t typeColumn = requiredColumn(*catalog, "Type");
    const std::size_t flagsColumn = requiredColumn(*catalog, "Flags");
    Value scratch;
    while (catalog->next()) {
        // Only the low 15 bits of Type are compared with the query type.
        if ((integerAt(*catalog, typeColumn, scratch) & 0x7FFF) != kQueryObject) {
            continue;
        }
        QueryDefinition definition;
        definition.name = textAt(*catalog, nameColumn, scratch);
        // Unnamed entries are skipped; with onlyName every match by equalText is kept, so a lookup
        // can find more than one.
        if (definition.name.empty() || (onlyName && !equalText(definition.name, *onlyName))) {
            continue;
        }
        definition.objectFlags = static_cast<std::uint32_t>(integerAt(*catalog, flagsColumn, scratch));
        queries.emplace_back(integerAt(*catalog, idColumn, scratch), std::move(definition));
    }
    return queries;
}

// Hands each query its rows of MSysQueries, in the order they are stored.
void readDefinitions(Database& database,
                     std::vector<std::pair<std::int64_t, QueryDefinition>>& queries) {
    // Holds pointers into the queries vector, which therefore must not grow while the map is in
    // use; emplace keeps the first of duplicate ids, so later entries with that id get no rows.
    std::map<std::int64_t, QueryDefinition*> byId;
    for (auto& [id, definition] : queries) {
        byId.emplace(id, &definition);
    }
    auto table = openSystemTable(database, "MSysQueries");
    if (!table) {
        return; // queries without definitions rebuild with a defect
    }
    const std::size_t idColumn = requiredColumn(*table, "ObjectId");
    const std::size_t attributeColumn = requiredColumn(*table, "Attribute");
    const std::size_t name1Column = requiredColumn(*table, "Name1");
    const std::size_t name2Column = requiredColumn(*table, "Name2");
    const std::size_t expressionColumn = requiredColumn(*table, "Expression");
    const std::size_t flagColumn = requiredColumn(*table, "Flag");
    // Unlike the other columns this one is optional; when it is absent, integerAt gives 0 for
    // every row, so no Text parameter gets a length.
    const std::optional<std::size_t> extraColumn = columnOf(*table, "LvExtra"); // not in Jet 3
    Value scratch;
    while (table->next()) {
        // Rows of objects not in the list are skipped, including those of queries that onlyName
        // filtered out.
        const auto owner = byId.find(integerAt(*table, idColumn, scratch));
        if (owner == byId.end()) {
            continue;
        }
        DefinitionRow row;
        // The casts keep only what fits: the attribute is cut to 8 bits, and flag and extra to 32.
        row.attribute = static_cast<std::uint8_t>(integerAt(*table, attributeColumn, scratch));
        row.name1 = textAt(*table, name1Column, scratch);
        row.name2 = textAt(*table, name2Column, scratch);
        row.expression = textAt(*table, expressionColumn, scratch);
        row.flag = static_cast<std::int32_t>(integerAt(*table, flagColumn, scratch));
        row.extra = static_cast<std::int32_t>(integerAt(*table, extraColumn, scratch));
        owner->second->rows.push_back(std::move(row));
    }
}

std::vector<SavedQuery> readQueries(Database& database, std::optional<std::string_view> onlyName) {
    auto queries = catalogQueries(database, onlyName);
    // When no queries are found, MSysQueries is never opened.
    if (!queries.empty()) {
        readDefinitions(database, queries);
    }
    std::vector<SavedQuery> rebuilt;
    for (const auto& entry : queries) {
        rebuilt.push_back(detail::rebuildQuery(entry.second));
    }
    return rebuilt;
}

std::string quotedQueryName(const SavedQuery& query) {
    return "'" + query.name + "'";
}

} // namespace

bool returnsRows(SavedQueryKind kind) noexcept {
    // Only select and union queries count as returning rows; crosstab does not.
    return kind == SavedQueryKind::Select || kind == SavedQueryKind::Union;
}

bool changesData(SavedQueryKind kind) noexcept {
    switch (kind) {
    case SavedQueryKind::MakeTable:
    case SavedQueryKind::Append:
    case SavedQueryKind::Update:
    case SavedQueryKind::Delete:
    case SavedQueryKind::DataDefinition:
        return true;
    default:
        return false;
    }
}

// Unknown, and any value outside the enumerators, gives "unknown".
std::string_view describeKind(SavedQueryKind kind) noexcept {
    switch (kind) {
    case SavedQueryKind::Select: return "select";
    case SavedQueryKind::Union: return "union";
    case SavedQueryKind::Crosstab: return "crosstab";
    case SavedQueryKind::MakeTable: return "make-table";
    case SavedQueryKind::Append: return "append";
    case SavedQueryKind::Update: return "update";
    case SavedQueryKind::Delete: return "delete";
    case SavedQueryKind::DataDefinition: return "data-definition";
    case SavedQueryKind::PassThrough: return "pass-through";
    case SavedQueryKind::Unknown: break;
    }
    return "unknown";
}

std::vector<SavedQuery> listSavedQueries(Database& database, bool includeHidden) {
    std::vector<SavedQuery> queries = readQueries(database, std::nullopt);
    if (!includeHidden) {
        // Hidden queries, those with a "~" name or system flags, are dropped unless asked for.
        std::erase_if(queries, [](const SavedQuery& query) { return query.hidden; });
    }
    return queries;
}

std::optional<SavedQuery> findSavedQuery(Database& database, std::string_view name) {
    std::vector<SavedQuery> queries = readQueries(database, name);
    if (queries.empty()) {
        return std::nullopt;
    }
    // With several matches only the first in catalog order is returned.
    return std::move(queries.front());
}

void checkRunnable(const SavedQuery& query) {
    const std::string kind(describeKind(query.kind));
    // The checks run in a fixed order, so a damaged query reports its defect before its kind, and
    // a data-definition query gets the read-only error.
    if (!query.defect.empty()) {
        throw DriverError(sqlstate::kGeneralError, "The saved query " + quotedQueryName(query) +
                                                       " cannot be read: " + query.defect + ".");
    }
    if (changesData(query.kind)) {
        throw DriverError(sqlstate::kGeneralError, "The driver is read-only: the " + kind +
                                                       " query " + quotedQueryName(query) +
                                                       " cannot be run");
    }
    if (query.kind == SavedQueryKind::PassThrough) {
        throw DriverError(sqlstate::kOptionalFeatureNotImplemented,
                          "The saved query " + quotedQueryName(query) +
                              " is a pass-through query: its SQL runs on the server it names, "
                              "which this driver does not connect to.");
    }
    if (query.kind == SavedQueryKind::Crosstab) {
        throw DriverError(sqlstate::kOptionalFeatureNotImplemented,
                          "The saved query " + quotedQueryName(query) +
                              " is a crosstab query: crosstab queries are not yet supported "
                              "inside other statements, only on their own (SELECT * FROM [" +
                              query.name + "]).");
    }
    // After the checks above only Select, Union and Unknown remain, and Unknown is the one that
    // reaches this error.
    if (!returnsRows(query.kind)) {
        throw DriverError(sqlstate::kGeneralError,
                          "The saved query " + quotedQueryName(query) + " is of an unknown kind.");
    }
}

// Joins the names, each quoted by quotedParameter, with ", " and picks the singular or plural
// wording by count; an empty list gives the plural wording followed by nothing.
std::string missingParametersMessage(const std::vector<std::string>& names) {
    std::string list;
    for (const std::string& name : names) {
        list += (list.empty() ? "" : ", ") + detail::quotedParameter(name);
    }
    return (names.size() == 1 ? "This query needs the parameter " : "This query needs the parameters ") +
           list;
}

} // namespace kelvara::driver
