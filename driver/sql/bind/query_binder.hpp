#pragma once

// The binder: resolves a parsed statement's names against the database's
// tables and saved queries and types its expressions, giving the logical
// plan. It neither plans nor reads rows.

#include "driver/sql/bind/table_schema.hpp"
#include "driver/sql/parse/query_ast.hpp"
#include "driver/sql/plan/logical_plan.hpp"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvara::driver::sql {

// A saved query's statement with its parameters as "?" markers.
struct SavedStatement {
    std::string sql;
    std::vector<std::size_t> markerParameters; // per marker, the parameter it stands for
    std::vector<std::string> parameterNames;   // in declaration order
    std::vector<ColumnKind> parameterKinds;    // Unsupported: any type
    // A crosstab query, which runs only on its own (SELECT * FROM it): the
    // statement binds to LogicalQuery::crosstab and sql is empty.
    bool crosstab = false;
};

// Where FROM finds its names: tables, and the SQL of saved queries.
class NameSource {
public:
    virtual ~NameSource() = default;
    // The definition of the table of that name. Throws DriverError 42S02
    // when there is no such table.
    virtual std::shared_ptr<const TableSchema> table(std::string_view name) = 0;
    // The saved query of that name, if there is one. Throws DriverError for
    // one that cannot run (it changes data, it is a pass-through query).
    virtual std::optional<SavedStatement> savedQuery(std::string_view name) = 0;
};

// Throws DriverError: 42S22 for an unknown column, 42S02 for an unknown
// table, 42000 for an unknown function or a misuse of aggregates.
LogicalQuery bindStatement(const ast::Statement& statement, NameSource& names);

} // namespace kelvara::driver::sql
