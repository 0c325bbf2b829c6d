/*
 * Rebuilds the SQL text of one saved query from its definition rows, each tagged with an attribute
 * such as Type, Column, Table, Where or OrderBy. rebuildQuery wraps rebuildInto, which settles the
 * kind and then either takes the stored text as it is or assembles the statement clause by clause
 * through that kind's builder. Every builder reads its rows through DefinitionRows. Parameters are
 * declared from Parameter rows, the statement is then marked, and undeclared references are
 * appended. Crosstabs also get a two-statement plan, which relies on crosstabStatement having
 * checked its rows first, and any DefinitionDefect becomes the query's defect text.
 */
#include "driver/saved_queries/query_text.hpp"

#include "driver/core/text.hpp"
#include "driver/saved_queries/from_clause.hpp"
#include "driver/saved_queries/jet_names.hpp"
#include "driver/saved_queries/parameter_markers.hpp"
#include "driver/saved_queries/pivot_headings.hpp"

#include <algorithm>
#include <functional>

namespace kelvara::driver::detail {
namespace {

// MSysObjects.Flags of a query: its kind in bits 4-7, and the marks of
// objects Access keeps to itself (the record sources of forms and reports
// are hidden by their "~" name instead).
constexpr std::uint32_t kKindBits = 0xF0;
constexpr std::uint32_t kSystemObject = 0x80000000U | 0x00000002U;

// The Flag of the SelectFlags row.
constexpr std::int32_t kSelectStar = 0x01;
constexpr std::int32_t kDistinct = 0x02;
constexpr std::int32_t kOwnerAccess = 0x04;
constexpr std::int32_t kDistinctRow = 0x08;
constexpr std::int32_t kTop = 0x10;
constexpr std::int32_t kTopPercent = 0x20;
// ... which in a union query means UNION rather than UNION ALL.
constexpr std::int32_t kUnionDistinct = 0x02;

// The Flag of Column and GroupBy rows in a crosstab query; neither bit
// marks the TRANSFORM value.
constexpr std::int32_t kPivot = 0x01;
constexpr std::int32_t kRowHeading = 0x02;
// The Flag of a Column row holding one of an append query's VALUES.
constexpr std::int32_t kAppendValue = 0x8000;

// The two halves of a union query, each a Table row with the SQL of one
// SELECT (the first may itself be a union). Their names are fixed by Access.
constexpr char kFirstUnionPart[] = "X7YZ_____1";
constexpr char kSecondUnionPart[] = "X7YZ_____2";

using RowList = std::vector<const DefinitionRow*>;

// A read-only view that picks a definition's rows out by attribute; it keeps a reference, so it
// must not outlive the QueryDefinition it was built from.
class DefinitionRows {
public:
    explicit DefinitionRows(const QueryDefinition& definition) : definition_(definition) {}

    // Pointers into definition.rows in stored order; that order becomes the column, join and ORDER
    // BY order of the rebuilt text.
    RowList all(QueryAttribute attribute) const {
        RowList rows;
        for (const DefinitionRow& row : definition_.rows) {
            if (row.is(attribute)) {
                rows.push_back(&row);
            }
        }
        return rows;
    }

    // Works like the one-argument form, then drops the rows keep rejects, so the stored order is
    // kept.
    RowList all(QueryAttribute attribute, const std::function<bool(const DefinitionRow&)>& keep) const {
        RowList rows = all(attribute);
        rows.erase(std::remove_if(rows.begin(), rows.end(),
                                  [&](const DefinitionRow* row) { return !keep(*row); }),
                   rows.end());
        return rows;
    }

    // The row of an attribute a query has at most once; nullptr when absent.
    const DefinitionRow* one(QueryAttribute attribute) const {
        const RowList rows = all(attribute);
        // Duplicates are a defect rather than a choice of the first, so a damaged definition is
        // reported instead of rebuilt from a guess.
        if (rows.size() > 1) {
            throw DefinitionDefect("it holds " + std::to_string(rows.size()) + " rows of kind " +
                                   std::to_string(static_cast<int>(attribute)) + " where one is allowed");
        }
        return rows.empty() ? nullptr : rows.front();
    }

    // Zero when there is no SelectFlags row, so every flag test then reads as unset.
    std::int32_t selectFlags() const {
        const DefinitionRow* row = one(QueryAttribute::SelectFlags);
        return row ? row->flag : 0;
    }

    bool hasSelectFlag(std::int32_t bit) const { return (selectFlags() & bit) != 0; }

    const QueryDefinition& definition() const { return definition_; }

private:
    const QueryDefinition& definition_;
};

// Joins the text of each row with ", "; no rows give the empty string, which optionalClause then
// drops entirely.
std::string joined(const RowList& rows, const std::function<std::string(const DefinitionRow&)>& text) {
    std::string out;
    for (const DefinitionRow* row : rows) {
        out += (out.empty() ? "" : ", ") + text(*row);
    }
    return out;
}

// ---- Kinds and parameters ----

SavedQueryKind kindOfTypeRow(std::int32_t type) {
    switch (type) {
    case 1: return SavedQueryKind::Select;
    case 2: return SavedQueryKind::MakeTable;
    case 3: return SavedQueryKind::Append;
    case 4: return SavedQueryKind::Update;
    case 5: return SavedQueryKind::Delete;
    case 6: return SavedQueryKind::Crosstab;
    case 7: return SavedQueryKind::DataDefinition;
    case 8: return SavedQueryKind::PassThrough;
    case 9: return SavedQueryKind::Union;
    default: return SavedQueryKind::Unknown;
    }
}

// Only bits 4-7 take part: flags 0x80000053 mask to 0x50 and give MakeTable.
SavedQueryKind kindOfObjectFlags(std::uint32_t flags) {
    switch (flags & kKindBits) {
    case 0x00: return SavedQueryKind::Select;
    case 0x10: return SavedQueryKind::Crosstab;
    case 0x20: return SavedQueryKind::Delete;
    case 0x30: return SavedQueryKind::Update;
    case 0x40: return SavedQueryKind::Append;
    case 0x50: return SavedQueryKind::MakeTable;
    case 0x60: return SavedQueryKind::DataDefinition;
    case 0x70: // pass-through returning rows
    case 0x90: // pass-through that does not
        return SavedQueryKind::PassThrough;
    case 0x80: return SavedQueryKind::Union;
    default: return SavedQueryKind::Unknown;
    }
}

// The Type row describes the definition itself, so it wins over the
// catalog's copy in the object flags; newer files leave it out for SELECTs.
SavedQueryKind kindOf(const DefinitionRows& rows) {
    // one throws when there are two Type rows, so a doubled row fails the query here before
    // anything is built.
    const DefinitionRow* type = rows.one(QueryAttribute::Type);
    // A Type row with an unknown code, for example flag 0, does not count: the object flags decide
    // instead, so flags 0x30 then give Update.
    if (type != nullptr && kindOfTypeRow(type->flag) != SavedQueryKind::Unknown) {
        return kindOfTypeRow(type->flag);
    }
    return kindOfObjectFlags(rows.definition().objectFlags);
}

// One entry of the parameter type table: the stored code, the word written after the name in
// PARAMETERS, and the column kind of bound values, or none for "Value".
struct ParameterType {
    std::int32_t code;
    const char* name;
    std::optional<ColumnKind> kind;
};

// The data type codes of the Parameter rows and their PARAMETERS names.
constexpr ParameterType kParameterTypes[] = {
    {0, "Value", std::nullopt},
    {1, "Bit", ColumnKind::Bool},
    {2, "Byte", ColumnKind::Byte},
    {3, "Short", ColumnKind::Int16},
    {4, "Long", ColumnKind::Int32},
    {5, "Currency", ColumnKind::Money},
    {6, "IEEESingle", ColumnKind::Float32},
    {7, "IEEEDouble", ColumnKind::Float64},
    {8, "DateTime", ColumnKind::DateTime},
    {9, "Binary", ColumnKind::Binary},
    {10, "Text", ColumnKind::Text},
    {11, "LongBinary", ColumnKind::Ole},
    {12, "Memo", ColumnKind::Memo},
    {15, "Guid", ColumnKind::Guid},
    {16, "Decimal", ColumnKind::Numeric},
};

// A type code this list does not know is declared as "Value": the query
// still runs, taking the bound value as it comes.
const ParameterType& parameterType(std::int32_t code) {
    // A linear scan; codes 13 and 14, negative codes and anything above 16 are absent and fall to
    // the first entry.
    for (const ParameterType& type : kParameterTypes) {
        if (type.code == code) {
            return type;
        }
    }
    return kParameterTypes[0];
}

// Strips one outer pair of brackets only when the name holds no other "]": "[Start]" becomes
// "Start", while "[A]+[B]" stays whole because its first "]" is not the last character.
std::string withoutBrackets(const std::string& name) {
    if (name.size() >= 2 && name.front() == '[' && name.back() == ']' &&
        name.find(']') == name.size() - 1) {
        return name.substr(1, name.size() - 2);
    }
    return name;
}

std::vector<QueryParameter> parametersOf(const DefinitionRows& rows) {
    std::vector<QueryParameter> parameters;
    for (const DefinitionRow* row : rows.all(QueryAttribute::Parameter)) {
        const ParameterType& type = parameterType(row->flag);
        QueryParameter parameter;
        parameter.name = withoutBrackets(row->name1);
        parameter.typeName = type.name;
        parameter.kind = type.kind;
        // A length is kept only for Text parameters with a positive extra value; other kinds and a
        // zero extra leave textLength unset.
        if (type.kind == ColumnKind::Text && row->extra > 0) {
            parameter.textLength = static_cast<std::uint32_t>(row->extra);
        }
        parameters.push_back(std::move(parameter));
    }
    return parameters;
}

// "PARAMETERS [Start] DateTime, [Name] Text ( 50 );" and a line end.
std::string parametersDeclaration(const std::vector<QueryParameter>& parameters) {
    // No parameters give no declaration line at all, rather than an empty PARAMETERS.
    if (parameters.empty()) {
        return {};
    }
    std::string out = "PARAMETERS ";
    for (std::size_t i = 0; i < parameters.size(); ++i) {
        const QueryParameter& parameter = parameters[i];
        out += (i == 0 ? "" : ", ") + quotedParameter(parameter.name) + ' ' + parameter.typeName;
        if (parameter.textLength > 0) {
            out += " ( " + std::to_string(parameter.textLength) + " )";
        }
    }
    return out + ";\n";
}

// ---- SELECT and its relatives ----

// "DISTINCTROW TOP 10 " and the like, with a trailing space.
std::string selectPredicate(const DefinitionRows& rows) {
    std::string out;
    // DISTINCT wins when both bits are set; DISTINCTROW is written only without it.
    if (rows.hasSelectFlag(kDistinct)) {
        out += "DISTINCT ";
    } else if (rows.hasSelectFlag(kDistinctRow)) {
        out += "DISTINCTROW ";
    }
    if (rows.hasSelectFlag(kTop)) {
        // This row exists: kTop was read from it, and selectFlags is zero without one.
        const DefinitionRow* flags = rows.one(QueryAttribute::SelectFlags);
        if (flags->name1.empty()) {
            throw DefinitionDefect("it returns the TOP rows but does not say how many");
        }
        // The count is name1 as stored; "10" with kTopPercent set gives "TOP 10 PERCENT ".
        out += "TOP " + flags->name1 + (rows.hasSelectFlag(kTopPercent) ? " PERCENT " : " ");
    }
    return out;
}

std::string columnText(const DefinitionRow& column) {
    if (column.expression.empty()) {
        throw DefinitionDefect("one of its columns has no expression");
    }
    // An alias is added, quoted through quotedName, only when name1 is set; otherwise the
    // expression stands alone.
    return column.name1.empty() ? column.expression
                                : column.expression + " AS " + quotedName(column.name1);
}

// The output columns, with "*" (all the columns of the sources) first.
std::string selectList(const DefinitionRows& rows, const RowList& columns) {
    // With kSelectStar and two column rows the list reads "*, " and then both columns; with
    // neither there is nothing to select, and that is a defect.
    std::string out = rows.hasSelectFlag(kSelectStar) ? "*" : "";
    for (const DefinitionRow* column : columns) {
        out += (out.empty() ? "" : ", ") + columnText(*column);
    }
    if (out.empty()) {
        throw DefinitionDefect("it selects no columns");
    }
    return out;
}

// " IN 'path' [type]" for sources in another database; empty otherwise.
std::string externalDatabase(const std::string& path, const std::string& type) {
    // Example: path "other.mdb" and no type give " IN 'other.mdb'"; a type alone still writes the
    // empty path, as " IN '' [type]".
    if (path.empty() && type.empty()) {
        return {};
    }
    return " IN '" + path + "'" + (type.empty() ? "" : " [" + type + "]");
}

std::string fromText(const DefinitionRows& rows) {
    const RowList tables = rows.all(QueryAttribute::Table);
    const RowList joins = rows.all(QueryAttribute::Join);
    if (tables.empty() && joins.empty()) {
        return {};
    }
    std::string out = fromClause(tables, joins);
    // The IN part follows the whole FROM clause that is built from the tables and joins.
    if (const DefinitionRow* remote = rows.one(QueryAttribute::RemoteDatabase)) {
        out += externalDatabase(remote->name1, remote->expression);
    }
    return out;
}

std::string orderText(const DefinitionRow& row) {
    // Only a name1 of "D", compared by equalText, makes a column descending; any other value sorts
    // ascending.
    return row.expression + (equalText(row.name1, "D") ? " DESC" : "");
}

std::string optionalClause(const char* keyword, const std::string& text) {
    // Each clause starts on a new line; empty text drops both the keyword and the newline.
    return text.empty() ? std::string() : "\n" + std::string(keyword) + text;
}

std::string conditionOf(const DefinitionRows& rows, QueryAttribute attribute) {
    const DefinitionRow* row = rows.one(attribute);
    return row ? row->expression : std::string();
}

std::string orderByClause(const DefinitionRows& rows) {
    return optionalClause("ORDER BY ", joined(rows.all(QueryAttribute::OrderBy), orderText));
}

// The clauses after the select list, each on its own line.
std::string sourceClauses(const DefinitionRows& rows, const RowList& groups) {
    // The clause order is fixed as FROM, WHERE, GROUP BY, HAVING, ORDER BY, and each clause drops
    // out when its rows are absent.
    return optionalClause("FROM ", fromText(rows)) +
           optionalClause("WHERE ", conditionOf(rows, QueryAttribute::Where)) +
           optionalClause("GROUP BY ", joined(groups, [](const DefinitionRow& row) { return row.expression; })) +
           optionalClause("HAVING ", conditionOf(rows, QueryAttribute::Having)) + orderByClause(rows);
}

std::string selectStatement(const DefinitionRows& rows, const RowList& columns,
                            const RowList& groups, const std::string& into = {}) {
    // into is placed between the select list and FROM, which is where make-table puts its INTO
    // target.
    return "SELECT " + selectPredicate(rows) + selectList(rows, columns) + into +
           sourceClauses(rows, groups);
}

// Make-table, append, data-definition and pass-through queries keep their target or stored text in
// the Type row, so for them a missing Type row is a defect.
const DefinitionRow& typeRow(const DefinitionRows& rows) {
    const DefinitionRow* type = rows.one(QueryAttribute::Type);
    if (type == nullptr) {
        throw DefinitionDefect("it does not say what it acts on");
    }
    return *type;
}

std::string crosstabStatement(const DefinitionRows& rows) {
    const auto hasBit = [](std::int32_t bit) {
        return [bit](const DefinitionRow& row) { return (row.flag & bit) != 0; };
    };
    // The value is the Column row with neither crosstab bit set.
    const RowList values = rows.all(QueryAttribute::Column, [](const DefinitionRow& row) {
        return (row.flag & (kPivot | kRowHeading)) == 0;
    });
    const RowList pivots = rows.all(QueryAttribute::Column, hasBit(kPivot));
    // Exactly one value and one pivot are required; crosstabPlan takes front() of both lists and
    // relies on this check having passed.
    if (values.size() != 1 || pivots.size() != 1) {
        throw DefinitionDefect("a crosstab query needs one value and one column heading");
    }
    // The row headings become the SELECT's columns, and only GroupBy rows with the row-heading bit
    // become its GROUP BY.
    return "TRANSFORM " + columnText(*values.front()) + "\n" +
           selectStatement(rows, rows.all(QueryAttribute::Column, hasBit(kRowHeading)),
                           rows.all(QueryAttribute::GroupBy, hasBit(kRowHeading))) +
           "\nPIVOT " + pivots.front()->expression;
}

// The crosstab as two grouped SELECTs over the same sources and WHERE: the
// rows by the row headings' groups, the cells by those and the column
// heading. Rows come sorted by their groups unless the query says otherwise.
CrosstabPlan crosstabPlan(const DefinitionRows& rows) {
    const auto hasBit = [](std::int32_t bit) {
        return [bit](const DefinitionRow& row) { return (row.flag & bit) != 0; };
    };
    const RowList headings = rows.all(QueryAttribute::Column, hasBit(kRowHeading));
    const RowList keys = rows.all(QueryAttribute::GroupBy, hasBit(kRowHeading));
    // front() has a row only because rebuildInto runs crosstabStatement first, which throws unless
    // exactly one value and one pivot exist.
    const DefinitionRow& value = *rows.all(QueryAttribute::Column, [](const DefinitionRow& row) {
        return (row.flag & (kPivot | kRowHeading)) == 0;
    }).front();
    std::string pivot = rows.all(QueryAttribute::Column, hasBit(kPivot)).front()->expression;
    CrosstabPlan plan;
    // When splitPivotHeadings finds a list of headings in the pivot, the plan groups by the bare
    // expression and keeps the list as fixedHeadings.
    if (std::optional<PivotHeadings> listed = splitPivotHeadings(pivot)) {
        pivot = listed->expression;
        plan.fixedHeadings = std::move(listed->headings);
    }
    const std::string keyList = joined(keys, [](const DefinitionRow& row) { return row.expression; });
    const std::string sources = optionalClause("FROM ", fromText(rows)) +
                                optionalClause("WHERE ", conditionOf(rows, QueryAttribute::Where));
    const RowList order = rows.all(QueryAttribute::OrderBy);
    plan.headingCount = headings.size();
    plan.keyCount = keys.size();
    // Headings and then keys, over the shared sources, grouped by the keys. With keys a and b and
    // no OrderBy rows the tail is "GROUP BY a, b" and "ORDER BY a, b"; OrderBy rows replace that
    // order.
    plan.rowStatement = "SELECT " + joined(headings, columnText) +
                        (keys.empty() ? "" : ", " + keyList) + sources +
                        optionalClause("GROUP BY ", keyList) +
                        optionalClause("HAVING ", conditionOf(rows, QueryAttribute::Having)) +
                        (order.empty() ? optionalClause("ORDER BY ", keyList) : orderByClause(rows));
    // Keys, pivot and value, grouped by keys and pivot, with no HAVING or ORDER BY; with no keys
    // it reads "SELECT p, v ... GROUP BY p".
    plan.cellStatement = "SELECT " + (keys.empty() ? "" : keyList + ", ") + pivot + ", " +
                         value.expression + sources + "\nGROUP BY " +
                         (keys.empty() ? "" : keyList + ", ") + pivot;
    return plan;
}

// The plan's statements with the parameters as markers. Their text comes
// from the query's statement, so every reference is among `parameters`.
CrosstabPlan markedPlan(CrosstabPlan plan, const std::vector<QueryParameter>& parameters) {
    // Each statement is marked on its own, so each gets a marker list in the order of its own
    // references.
    MarkedStatement rows = markParameters(plan.rowStatement, parameters);
    MarkedStatement cells = markParameters(plan.cellStatement, parameters);
    plan.rowStatement = std::move(rows.text);
    plan.rowMarkers = std::move(rows.markerParameters);
    plan.cellStatement = std::move(cells.text);
    plan.cellMarkers = std::move(cells.markerParameters);
    return plan;
}

std::string unionPart(const DefinitionRows& rows, const char* partName) {
    // Looks for the part by exact name among all Table rows; a part that holds only blanks counts
    // as missing, as does no match.
    for (const DefinitionRow* table : rows.all(QueryAttribute::Table)) {
        if (table->name2 == partName) {
            // Blanks, tabs and line ends are trimmed at both ends, so exactly one line break sits
            // on each side of UNION.
            const std::size_t first = table->expression.find_first_not_of(" \t\n");
            const std::size_t last = table->expression.find_last_not_of(" \t\n");
            if (first != std::string::npos) {
                return table->expression.substr(first, last - first + 1);
            }
        }
    }
    throw DefinitionDefect("one half of the union is missing");
}

std::string unionStatement(const DefinitionRows& rows) {
    // The first part is always written before the second, whatever their stored order; the
    // distinct bit drops ALL, and any ORDER BY applies to the whole union.
    return unionPart(rows, kFirstUnionPart) + "\nUNION " +
           (rows.hasSelectFlag(kUnionDistinct) ? "" : "ALL ") + unionPart(rows, kSecondUnionPart) +
           orderByClause(rows);
}

std::string makeTableStatement(const DefinitionRows& rows) {
    const DefinitionRow& type = typeRow(rows);
    // The target table's name comes from the Type row's name1, and its database from name2 and
    // expression.
    const std::string into =
        " INTO " + quotedName(type.name1) + externalDatabase(type.name2, type.expression);
    return selectStatement(rows, rows.all(QueryAttribute::Column), rows.all(QueryAttribute::GroupBy),
                           into);
}

std::string appendStatement(const DefinitionRows& rows) {
    const DefinitionRow& type = typeRow(rows);
    const auto isValue = [](const DefinitionRow& row) { return (row.flag & kAppendValue) != 0; };
    // The targets are every Column row that names one in name2, value rows included, in stored
    // order.
    const RowList targets = rows.all(QueryAttribute::Column,
                                     [](const DefinitionRow& row) { return !row.name2.empty(); });
    std::string out = "INSERT INTO " + quotedName(type.name1);
    if (!targets.empty()) {
        out += " ( " + joined(targets, [](const DefinitionRow& row) { return quotedReference(row.name2); }) + " )";
    }
    out += externalDatabase(type.name2, type.expression) + "\n";
    const RowList values = rows.all(QueryAttribute::Column, isValue);
    // Any value row turns the query into the VALUES form, and then no select list or sources are
    // written.
    if (!values.empty()) {
        return out + "VALUES (" + joined(values, [](const DefinitionRow& row) { return row.expression; }) + ")";
    }
    // Otherwise the SELECT takes only the non-value columns, so columns and targets pair up by
    // position.
    return out + selectStatement(rows,
                                 rows.all(QueryAttribute::Column,
                                          [&](const DefinitionRow& row) { return !isValue(row); }),
                                 rows.all(QueryAttribute::GroupBy));
}

std::string updateStatement(const DefinitionRows& rows) {
    // Each Column row becomes "target = expression", with the target taken from its name2.
    const std::string assignments =
        joined(rows.all(QueryAttribute::Column), [](const DefinitionRow& row) {
            return quotedReference(row.name2) + " = " + row.expression;
        });
    return "UPDATE " + fromText(rows) + "\nSET " + assignments +
           optionalClause("WHERE ", conditionOf(rows, QueryAttribute::Where));
}

std::string deleteStatement(const DefinitionRows& rows) {
    // Uses the same predicate and source clauses as SELECT; with no columns, "DELETE " runs
    // straight into the FROM line.
    return "DELETE " + selectPredicate(rows) +
           joined(rows.all(QueryAttribute::Column), columnText) +
           sourceClauses(rows, rows.all(QueryAttribute::GroupBy));
}

std::string statementOf(SavedQueryKind kind, const DefinitionRows& rows) {
    switch (kind) {
    case SavedQueryKind::Select:
        return selectStatement(rows, rows.all(QueryAttribute::Column), rows.all(QueryAttribute::GroupBy));
    case SavedQueryKind::Union: return unionStatement(rows);
    case SavedQueryKind::Crosstab: return crosstabStatement(rows);
    case SavedQueryKind::MakeTable: return makeTableStatement(rows);
    case SavedQueryKind::Append: return appendStatement(rows);
    case SavedQueryKind::Update: return updateStatement(rows);
    case SavedQueryKind::Delete: return deleteStatement(rows);
    // Data-definition and pass-through never reach here, since rebuildInto takes their stored text
    // first; Unknown lands here.
    default:
        throw DefinitionDefect("it is of a kind of query this driver does not know");
    }
}

// Data-definition and pass-through queries keep their SQL as the user wrote
// it; Access stores it with a closing NUL.
void takeStoredText(const DefinitionRows& rows, SavedQuery& query) {
    // NULs, blanks and line ends are trimmed from the end first, so sqlText ends at the last
    // written character.
    std::string text = typeRow(rows).expression;
    while (!text.empty() && (text.back() == '\0' || text.back() == ' ' || text.back() == '\n')) {
        text.pop_back();
    }
    query.sqlText = text;
    // The statement also loses trailing semicolons: "DROP TABLE T;\n\0" gives sqlText "DROP TABLE
    // T;" and statement "DROP TABLE T".
    while (!text.empty() && (text.back() == ';' || text.back() == ' ' || text.back() == '\n')) {
        text.pop_back();
    }
    query.statement = text;
}

void rebuildInto(const QueryDefinition& definition, SavedQuery& query) {
    const DefinitionRows rows(definition);
    query.kind = kindOf(rows);
    // These two kinds get no parameters or markers; their text is taken as stored.
    if (query.kind == SavedQueryKind::DataDefinition || query.kind == SavedQueryKind::PassThrough) {
        takeStoredText(rows, query);
        return;
    }
    query.parameters = parametersOf(rows);
    query.statement = statementOf(query.kind, rows);
    // Union queries never get the owner-access line, even with the bit set; every other kind ends
    // in a single ";".
    query.sqlText = parametersDeclaration(query.parameters) + query.statement +
                    (rows.hasSelectFlag(kOwnerAccess) && query.kind != SavedQueryKind::Union
                         ? "\nWITH OWNERACCESS OPTION;"
                         : ";");
    // Marking runs on statement rather than on sqlText, so the PARAMETERS line itself is never
    // marked.
    MarkedStatement marked = markParameters(query.statement, query.parameters);
    query.markedStatement = std::move(marked.text);
    query.markerParameters = std::move(marked.markerParameters);
    // Names the statement uses but no Parameter row declares are appended after the declared ones,
    // so they are missing from sqlText's PARAMETERS line.
    query.parameters.insert(query.parameters.end(), marked.undeclared.begin(), marked.undeclared.end());
    // The plan is marked against the extended list, which holds every name its statements can use.
    if (query.kind == SavedQueryKind::Crosstab) {
        query.crosstab = markedPlan(crosstabPlan(rows), query.parameters);
    }
}

} // namespace

SavedQuery rebuildQuery(const QueryDefinition& definition) {
    SavedQuery query;
    query.name = definition.name;
    // A name starting with "~" or either system bit hides the query; it is set before the try so
    // that it survives a defect.
    query.hidden = definition.name.rfind('~', 0) == 0 || (definition.objectFlags & kSystemObject) != 0;
    try {
        rebuildInto(definition, query);
    } catch (const DefinitionDefect& defect) {
        // Every rebuilt text, marker and parameter is cleared, while name, hidden and any kind
        // already found stay, so the query still lists with its reason.
        query.defect = defect.what();
        query.sqlText.clear();
        query.statement.clear();
        query.markedStatement.clear();
        query.markerParameters.clear();
        query.parameters.clear();
        query.crosstab.reset();
    }
    return query;
}

} // namespace kelvara::driver::detail
