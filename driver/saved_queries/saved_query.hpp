#pragma once

#include "driver/core/database.hpp"
#include "driver/core/value.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvara::driver {

// What a saved query does, as Access classifies it.
enum class SavedQueryKind : std::uint8_t {
    Select,
    Union,
    Crosstab,       // TRANSFORM ... PIVOT
    MakeTable,      // SELECT ... INTO
    Append,         // INSERT INTO
    Update,
    Delete,
    DataDefinition, // CREATE, ALTER, DROP ...
    PassThrough,    // SQL sent as it stands to another server
    Unknown,
};

// One parameter of a PARAMETERS declaration.
struct QueryParameter {
    std::string name;     // as declared, without brackets: "Beginning Date"
    std::string typeName; // as Access writes it: "DateTime", "Text", "Value"...
    // The type a bound value is converted to; nullopt for "Value" (any type).
    std::optional<ColumnKind> kind;
    std::uint32_t textLength = 0; // Text(n); 0 when no size is declared
    // False for a reference to a form or report that no declaration names:
    // outside Access it can only be a parameter.
    bool declared = true;
};

// How a crosstab query runs as two grouped SELECTs. `rowStatement` gives
// one row per result row: its row headings, then the grouping keys;
// `cellStatement` one row per cell: the grouping keys, the column heading
// and the value. The result has the row headings, then one column for each
// of `fixedHeadings` when PIVOT lists them, else for each column heading
// the cells hold, in ascending order.
//
// The statements have the query's parameters as "?" markers; for each
// marker, in order, the index of its parameter in SavedQuery::parameters.
struct CrosstabPlan {
    std::string rowStatement;
    std::size_t headingCount = 0;
    std::vector<std::size_t> rowMarkers;
    std::string cellStatement;
    std::size_t keyCount = 0;
    std::vector<std::size_t> cellMarkers;
    std::vector<std::string> fixedHeadings;
};

// A query saved in the database, rebuilt from its stored definition.
struct SavedQuery {
    std::string name;
    SavedQueryKind kind = SavedQueryKind::Unknown;
    // The whole text as Access shows it in SQL view: the PARAMETERS
    // declaration, the statement and the closing semicolon; lines end in "\n".
    std::string sqlText;
    // The statement alone (no PARAMETERS declaration, no semicolon), for the
    // SQL engine to run.
    std::string statement;
    // The declared parameters in declaration order, then the undeclared
    // ones in order of first use: the order in which a client binds values.
    std::vector<QueryParameter> parameters;
    // `statement` with each reference to a parameter as a "?" marker, and
    // for each marker in order the index of its parameter in `parameters`
    // (a parameter may be used several times, or not at all).
    std::string markedStatement;
    std::vector<std::size_t> markerParameters;
    std::optional<CrosstabPlan> crosstab; // for crosstab queries
    // Record sources of forms and reports ("~sq_...") and system objects:
    // found by name, left out of catalog listings.
    bool hidden = false;
    // Why the definition could not be rebuilt; empty when it could. A query
    // with a defect has no text and fails when run.
    std::string defect;
};

// The kinds whose statement returns rows and that the driver can run.
bool returnsRows(SavedQueryKind kind) noexcept;

// Append, update, delete, make-table and data-definition queries.
bool changesData(SavedQueryKind kind) noexcept;

// Lowercase English words for messages: "make-table", "pass-through"...
std::string_view describeKind(SavedQueryKind kind) noexcept;

// Every saved query, in catalog order; hidden ones with includeHidden.
// Throws DriverError when the system tables cannot be read.
std::vector<SavedQuery> listSavedQueries(Database& database, bool includeHidden = false);

// The saved query named `name` (compared without regard to case, as Access
// does), hidden ones included; nullopt when there is none.
std::optional<SavedQuery> findSavedQuery(Database& database, std::string_view name);

// Throws the DriverError a client gets for running `query` by name unless
// its kind returns rows: HY000 "read-only" for queries that change data,
// HYC00 for pass-through queries and for crosstab queries (which run only
// on their own, through their CrosstabPlan), HY000 for a defect.
void checkRunnable(const SavedQuery& query);

// "This query needs the parameter [Enter date]", or "... the parameters
// [A], [B]" for several: the message of 07002 for parameters left unbound.
std::string missingParametersMessage(const std::vector<std::string>& names);

} // namespace kelvara::driver
