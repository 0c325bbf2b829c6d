// The rules of rebuilding that no file at hand shows, on definitions written
// out row by row as Access stores them in MSysQueries.
#include "driver/saved_queries/pivot_headings.hpp"
#include "driver/saved_queries/query_text.hpp"

#include <gtest/gtest.h>

namespace kelvara::driver::detail {
namespace {

using A = QueryAttribute;

// Builds one definition row and stores the attribute as its byte value. Any field the caller
// leaves out stays empty or zero, so each helper below fills in only the fields its attribute
// uses.
DefinitionRow row(A attribute, std::string expression = {}, std::string name1 = {},
                  std::string name2 = {}, std::int32_t flag = 0, std::int32_t extra = 0) {
    DefinitionRow r;
    r.attribute = static_cast<std::uint8_t>(attribute);
    r.expression = std::move(expression);
    r.name1 = std::move(name1);
    r.name2 = std::move(name2);
    r.flag = flag;
    r.extra = extra;
    return r;
}

// A Type row with flag 1, which every text case uses for a plain select; cases for other kinds
// write their Type row through row() with another flag, such as 5, 6 or 9.
DefinitionRow selectType() { return row(A::Type, {}, {}, {}, 1); }
// A table row keeps the table name in name1 and the alias in name2.
DefinitionRow table(std::string name, std::string alias = {}) {
    return row(A::Table, {}, std::move(name), std::move(alias));
}
// A column row keeps the expression in expression and its alias in name1.
DefinitionRow column(std::string expression, std::string alias = {}) {
    return row(A::Column, std::move(expression), std::move(alias));
}
// The arguments go in a different order than they are stored: the ON text goes into expression,
// the two sides into name1 and name2, and the join type into flag. Type 1 is the default, 2 gives
// the LEFT JOIN case below, and 7 is refused as unknown.
DefinitionRow join(std::string left, std::string right, std::string on, std::int32_t type = 1) {
    return row(A::Join, std::move(on), std::move(left), std::move(right), type);
}

// Wraps the rows in a QueryDefinition and returns whatever rebuildQuery makes of them. The name
// defaults to "Q" and the catalog flags to 0, so only the tests about hiding and kind need to set
// them.
SavedQuery rebuilt(std::vector<DefinitionRow> rows, std::uint32_t objectFlags = 0,
                   std::string name = "Q") {
    return rebuildQuery(QueryDefinition{std::move(name), objectFlags, std::move(rows)});
}

// The rule text serves as the trace label, and sqlText must match exactly, line breaks included.
struct TextCase {
    const char* rule;
    std::vector<DefinitionRow> rows;
    const char* sqlText;
};

// Each case expects no defect and the exact text: clauses are joined by "\n" and the statement
// ends in ";". In the bracket case, Date, Net Price, 2019 Sales and Order get brackets, while
// Total_1, Handläggare and Kunder do not.
TEST(QueryDefinitionRules, RebuildTheTextAccessShows) {
    const TextCase cases[] = {
        {"TOP n PERCENT",
         {selectType(), row(A::SelectFlags, {}, "25", {}, 0x30), table("t"), column("t.a")},
         "SELECT TOP 25 PERCENT t.a\nFROM t;"},
        {"DISTINCT with the owner's access",
         {selectType(), row(A::SelectFlags, {}, {}, {}, 0x06), table("t"), column("t.a")},
         "SELECT DISTINCT t.a\nFROM t\nWITH OWNERACCESS OPTION;"},
        {"all fields come before the listed columns",
         {selectType(), row(A::SelectFlags, {}, {}, {}, 0x01), table("t"), column("[a]*2", "Twice")},
         "SELECT *, [a]*2 AS Twice\nFROM t;"},
        {"sources in another database",
         {selectType(), table("Orders"), column("Orders.ID"),
          row(A::RemoteDatabase, {}, "C:\\data\\other.mdb")},
         "SELECT Orders.ID\nFROM Orders IN 'C:\\data\\other.mdb';"},
        {"names in brackets where they need them",
         {selectType(), table("2019 Sales"), table("Order", "Handläggare"), table("Kunder"),
          column("x", "Date"), column("y", "Total_1"), column("z", "Net Price")},
         "SELECT x AS [Date], y AS Total_1, z AS [Net Price]\n"
         "FROM [2019 Sales], [Order] AS Handläggare, Kunder;"},
        {"sources joined to nothing come first; a join may name an unlisted table",
         {selectType(), table("A"), table("B"), column("A.x"), join("B", "C", "B.k = C.k", 2)},
         "SELECT A.x\nFROM A, B LEFT JOIN C ON B.k = C.k;"},
        {"UNION ALL with ORDER BY",
         {row(A::Type, {}, {}, {}, 9), row(A::Table, "SELECT a FROM t\n", {}, "X7YZ_____1"),
          row(A::Table, " SELECT b FROM u", {}, "X7YZ_____2"), row(A::OrderBy, "a", "D")},
         "SELECT a FROM t\nUNION ALL SELECT b FROM u\nORDER BY a DESC;"},
        {"parameters with a text size, a bracketed name and any type",
         {selectType(), row(A::Parameter, {}, "Customer", {}, 10, 50),
          row(A::Parameter, {}, "[Some Value]", {}, 0), table("t"), column("t.a")},
         "PARAMETERS [Customer] Text ( 50 ), [Some Value] Value;\nSELECT t.a\nFROM t;"},
        {"no FROM for a query of constants", {selectType(), column("1+1", "Two")}, "SELECT 1+1 AS Two;"},
    };
    // All the cases share one test, so SCOPED_TRACE is what makes a failure name the rule that
    // broke.
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.rule);
        const SavedQuery query = rebuilt(c.rows);
        EXPECT_EQ(query.defect, "");
        EXPECT_EQ(query.sqlText, c.sqlText);
    }
}

// The brackets come off the name, so "[Some Value]" becomes "Some Value". Flag 0 gives no kind,
// flag 4 gives typeName "Long" and Int32, and flag 10 with extra 50 gives Text of length 50.
TEST(QueryDefinitionRules, ParametersKeepTheirDeclaredTypes) {
    const SavedQuery query = rebuilt({selectType(), row(A::Parameter, {}, "[Some Value]", {}, 0),
                                      row(A::Parameter, {}, "Count", {}, 4),
                                      row(A::Parameter, {}, "Name", {}, 10, 50), column("1")});
    ASSERT_EQ(query.parameters.size(), 3U);
    EXPECT_EQ(query.parameters[0].name, "Some Value");
    EXPECT_EQ(query.parameters[0].kind, std::nullopt);
    EXPECT_EQ(query.parameters[1].typeName, "Long");
    EXPECT_EQ(query.parameters[1].kind, ColumnKind::Int32);
    EXPECT_EQ(query.parameters[2].kind, ColumnKind::Text);
    EXPECT_EQ(query.parameters[2].textLength, 50U);
}

// Parameters reach the engine as "?" markers; only names that stand for a
// value become one.
TEST(QueryDefinitionRules, ParameterReferencesBecomeMarkers) {
    // Start is parameter 0 and Min Qty is parameter 1. The marker lists below refer to these
    // positions, and to undeclared references, which are numbered after them.
    const std::vector<DefinitionRow> declarations = {
        selectType(), row(A::Parameter, {}, "Start", {}, 8), row(A::Parameter, {}, "Min Qty", {}, 4)};
    // markers gives, in order of appearance, the parameter index of each "?" in the WHERE clause.
    const struct {
        const char* where;
        const char* marked;
        std::vector<std::size_t> markers;
    } cases[] = {
        {"[Min Qty] < t.q And t.d > Start And t.e > [start]", "? < t.q And t.d > ? And t.e > ?",
         {1, 0, 0}},
        {"t.s = \"[Start]\" Or t.s = '[Start]' Or t.d = #1/1/95#",
         "t.s = \"[Start]\" Or t.s = '[Start]' Or t.d = #1/1/95#", {}},
        {"Start(t.d) = t.[Start] And t.x = [Forms]![F]![X] And t.y = Reports!R!Y And t.z = [Forms]![F]![X]",
         "Start(t.d) = t.[Start] And t.x = ? And t.y = ? And t.z = ?", {2, 3, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        // Each case adds the column "[Start]", so the select list always yields the first marker;
        // that is why expected begins with 0.
        std::vector<DefinitionRow> rows = declarations;
        rows.push_back(column("[Start]", "Start"));
        rows.push_back(table("t"));
        // Worked through: in the first case, [Min Qty] becomes 1, and both Start and [start]
        // become 0, so case does not matter. In the second, text in either kind of quotes and the
        // #1/1/95# literal stay as written. In the third, Start(...) as a call and t.[Start] stay
        // as written, [Forms]![F]![X] becomes new index 2, Reports!R!Y becomes 3, and the repeated
        // form reference reuses 2.
        rows.push_back(row(A::Where, c.where));
        const SavedQuery query = rebuilt(rows);
        EXPECT_EQ(query.markedStatement,
                  std::string("SELECT ? AS Start\nFROM t\nWHERE ") + c.marked);
        std::vector<std::size_t> expected = {0};
        expected.insert(expected.end(), c.markers.begin(), c.markers.end());
        EXPECT_EQ(query.markerParameters, expected);
    }
    // Undeclared form and report references still become parameters, with declared false and their
    // names written without brackets. The SQL text keeps them as written and gets no PARAMETERS
    // clause.
    const SavedQuery withForms = rebuilt({selectType(), column("[Forms]![F]![X]"), column("Reports!R!Y")});
    ASSERT_EQ(withForms.parameters.size(), 2U);
    EXPECT_EQ(withForms.parameters[0].name, "Forms!F!X");
    EXPECT_FALSE(withForms.parameters[0].declared);
    EXPECT_EQ(withForms.parameters[1].name, "Reports!R!Y");
    EXPECT_EQ(withForms.sqlText, "SELECT [Forms]![F]![X], Reports!R!Y;"); // not declared in the text
}

// A split is expected only when the whole pivot is an expression followed by In (...). Quotes come
// off each heading, a doubled quote becomes one, and a comma inside quotes stays. An In inside a
// call or inside a string, or one followed by more text, gives no split.
TEST(QueryDefinitionRules, PivotListsGiveFixedColumnHeadings) {
    const struct {
        const char* pivot;
        const char* expression; // nullptr: no list
        std::vector<std::string> headings;
    } cases[] = {
        {R"(Format([d],"q") In ("1","2"))", R"(Format([d],"q"))", {"1", "2"}},
        {"Year(d) IN(1995, 1996 )", "Year(d)", {"1995", "1996"}},
        {R"([Ship Via] in ('Say ''hi''', "a, b"))", "[Ship Via]", {"Say 'hi'", "a, b"}},
        {"[Region]", nullptr, {}},
        {R"(IIf([x] In (1,2),"a","b"))", nullptr, {}},
        {R"x([Join In] & " In (1)")x", nullptr, {}},
        {"x In (1) + f(2)", nullptr, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pivot);
        const std::optional<PivotHeadings> split = splitPivotHeadings(c.pivot);
        ASSERT_EQ(split.has_value(), c.expression != nullptr);
        if (split) {
            EXPECT_EQ(split->expression, c.expression);
            EXPECT_EQ(split->headings, c.headings);
        }
    }
}

// Type 6 gives TRANSFORM text. As the expected text shows, the rows flagged 2 give the row heading
// and the rows flagged 1 give the PIVOT.
TEST(QueryDefinitionRules, CrosstabPlanCarriesTheParameters) {
    const SavedQuery query = rebuilt({row(A::Type, {}, {}, {}, 6),
                                      row(A::Parameter, {}, "Start", {}, 8), table("t"),
                                      row(A::Column, "t.a", {}, {}, 2),
                                      row(A::Column, R"(t.b In ("x","y"))", {}, {}, 1),
                                      row(A::Column, "Sum(t.c)", "Total"),
                                      row(A::Where, "t.d > [Start]"),
                                      row(A::GroupBy, "t.a", {}, {}, 2),
                                      row(A::GroupBy, "t.b", {}, {}, 1)});
    EXPECT_EQ(query.sqlText, "PARAMETERS [Start] DateTime;\n"
                             "TRANSFORM Sum(t.c) AS Total\n"
                             "SELECT t.a\nFROM t\nWHERE t.d > [Start]\nGROUP BY t.a\n"
                             "PIVOT t.b In (\"x\",\"y\");");
    // The row statement selects t.a twice and orders by it, while the cell statement groups by
    // both headings. Each carries one marker for parameter 0 (Start), and the fixed headings come
    // from the In list.
    ASSERT_TRUE(query.crosstab.has_value());
    const CrosstabPlan& plan = *query.crosstab;
    EXPECT_EQ(plan.rowStatement, "SELECT t.a, t.a\nFROM t\nWHERE t.d > ?\nGROUP BY t.a\nORDER BY t.a");
    EXPECT_EQ(plan.rowMarkers, std::vector<std::size_t>{0});
    EXPECT_EQ(plan.cellStatement, "SELECT t.a, t.b, Sum(t.c)\nFROM t\nWHERE t.d > ?\nGROUP BY t.a, t.b");
    EXPECT_EQ(plan.cellMarkers, std::vector<std::size_t>{0});
    EXPECT_EQ(plan.fixedHeadings, (std::vector<std::string>{"x", "y"}));
}

// Type flag 5 gives Delete. With no Type row, catalog flags 0 give Select and 0x80 give Union;
// Type flag 8 with catalog flags 0x90 gives PassThrough.
TEST(QueryDefinitionRules, KindComesFromTheTypeRowElseTheCatalogFlags) {
    EXPECT_EQ(rebuilt({row(A::Type, {}, {}, {}, 5), table("t"), column("t.*")}).kind,
              SavedQueryKind::Delete);
    // Newer files leave the Type row out of SELECT queries.
    EXPECT_EQ(rebuilt({table("t"), column("t.a")}, 0).kind, SavedQueryKind::Select);
    EXPECT_EQ(rebuilt({table("t"), column("t.a", {})}, 0x80).kind, SavedQueryKind::Union);
    EXPECT_EQ(rebuilt({row(A::Type, "DROP TABLE t", {}, {}, 8)}, 0x90).kind,
              SavedQueryKind::PassThrough);
}

// A name like ~sq_fOrders or the catalog flag 0x80000000 makes a query hidden; the flag 0x08 alone
// does not.
TEST(QueryDefinitionRules, HiddenAreFormSourcesAndSystemObjects) {
    EXPECT_TRUE(rebuilt({selectType(), column("1")}, 0, "~sq_fOrders").hidden);
    EXPECT_TRUE(rebuilt({selectType(), column("1")}, 0x80000000U).hidden);
    // Bit 3 marks most of Northwind's queries, which Access shows.
    EXPECT_FALSE(rebuilt({selectType(), column("1")}, 0x08).hidden);
}

// Each damaged definition must give a defect containing the listed words. The cases are: two joins
// of A and B with different types, join type 7, a union with one part, select flag 0x10, a table
// with no columns, catalog flags 0xE0 with no Type row, and two Where rows.
TEST(QueryDefinitionRules, DamagedDefinitionsBecomeDefectsThatNameTheProblem) {
    const struct {
        const char* problem;
        std::vector<DefinitionRow> rows;
        std::uint32_t objectFlags;
    } cases[] = {
        {"disagree",
         {selectType(), table("A"), table("B"), column("A.x"), join("A", "B", "A.k = B.k", 1),
          join("A", "B", "A.j = B.j", 2)},
         0},
        {"unknown type 7", {selectType(), table("A"), column("A.x"), join("A", "B", "A.k = B.k", 7)}, 0},
        {"half of the union", {row(A::Type, {}, {}, {}, 9), row(A::Table, "SELECT 1", {}, "X7YZ_____1")}, 0},
        {"how many", {selectType(), row(A::SelectFlags, {}, {}, {}, 0x10), column("1")}, 0},
        {"no columns", {selectType(), table("A")}, 0},
        {"kind of query", {table("A"), column("A.x")}, 0xE0},
        {"where one is allowed",
         {selectType(), column("1"), row(A::Where, "a=1"), row(A::Where, "b=2")},
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.problem);
        const SavedQuery query = rebuilt(c.rows, c.objectFlags);
        // Only a fragment of the message is checked, so the wording around it may change; a defect
        // must also leave both texts empty.
        EXPECT_NE(query.defect.find(c.problem), std::string::npos) << query.defect;
        EXPECT_EQ(query.sqlText, "");
        EXPECT_EQ(query.statement, "");
    }
}

} // namespace
} // namespace kelvara::driver::detail
