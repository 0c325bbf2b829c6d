// Saved queries of real Access files, rebuilt into the SQL that Access shows
// for them in SQL view.
#include "driver/core/error.hpp"
#include "driver/saved_queries/saved_query.hpp"
#include "tests/support/shared_files.hpp"

#include <gtest/gtest.h>

#include <map>

namespace kelvara::driver {
namespace {

// Paths here are relative to the shared test-file directory. openShared resolves them through
// test::sharedFile, and each test passes its path to KELVARA_REQUIRE_SHARED_FILE before opening
// it.
const std::string kNorthwind = "fixtures/real/nwind.mdb";
// Holds three visible saved queries plus hidden record sources of forms and reports, six queries
// in all once the hidden ones are counted.
const std::string kSample = "fixtures/real/ASampleDatabase.accdb";
// Every saved query in this file is hidden. The default listing returns none of them and the
// listing with hidden queries returns 56.
const std::string kFormSources = "realworld/V2007__odbcLinkerTestV2007.accdb";
// One database of one query of each kind, saved by five versions of Access.
const std::vector<std::string> kEveryKind = {
    "realworld/V1997__queryTestV1997.mdb", "realworld/V2000__queryTestV2000.mdb",
    "realworld/V2003__queryTestV2003.mdb", "realworld/V2007__queryTestV2007.accdb",
    "realworld/V2010__queryTestV2010.accdb"};

// Each call opens its own handle to the file, owned by the returned pointer and released when the
// test's scope ends. Database::open always gets an empty string as its second argument here.
std::unique_ptr<Database> openShared(const std::string& relative) {
    return Database::open(test::sharedFile(relative), "");
}

// One expected query: the name to look it up by, the kind it must be classified as, and the exact
// SQL text. The text includes the line breaks between clauses and the trailing semicolon, so the
// comparison also checks layout and not just content.
struct ExpectedQuery {
    const char* name;
    SavedQueryKind kind;
    const char* sqlText;
};

// Looks the query up by name, then checks that it rebuilt with no defect, has the expected kind
// and matches the text character for character. SCOPED_TRACE puts the query name on every failure,
// so a failure inside a table loop names its query.
void expectRebuilt(Database& database, const ExpectedQuery& expected) {
    SCOPED_TRACE(expected.name);
    const std::optional<SavedQuery> query = findSavedQuery(database, expected.name);
    // ASSERT returns only from this helper, not from the calling test. A missing query therefore
    // fails, and the caller's loop still goes on to check the rest of the table.
    ASSERT_TRUE(query.has_value());
    // An empty defect means the rebuild reported no problem. It is checked first, so a failed
    // rebuild's reason appears ahead of any kind or text mismatch it causes.
    EXPECT_EQ(query->defect, "");
    EXPECT_EQ(query->kind, expected.kind);
    EXPECT_EQ(query->sqlText, expected.sqlText);
}

// Written down from Northwind's queries as Access 97 shows them: joins nested
// in Access's parentheses, aliases on tables and columns, a union, a
// crosstab, parameters, TOP and a subquery.
const ExpectedQuery kNorthwindQueries[] = {
    {"Invoices", SavedQueryKind::Select,
     "SELECT DISTINCTROW Orders.ShipName, Orders.ShipAddress, Orders.ShipCity, Orders.ShipRegion, "
     "Orders.ShipPostalCode, Orders.ShipCountry, Orders.CustomerID, Customers.CompanyName, "
     "Customers.Address, Customers.City, Customers.Region, Customers.PostalCode, Customers.Country, "
     "[FirstName] & \" \" & [LastName] AS Salesperson, Orders.OrderID, Orders.OrderDate, "
     "Orders.RequiredDate, Orders.ShippedDate, Shippers.CompanyName, [Order Details].ProductID, "
     "Products.ProductName, [Order Details].UnitPrice, [Order Details].Quantity, "
     "[Order Details].Discount, CCur([Order Details].[UnitPrice]*[Quantity]*(1-[Discount])/100)*100 "
     "AS ExtendedPrice, Orders.Freight\n"
     "FROM Shippers INNER JOIN (Products INNER JOIN ((Employees INNER JOIN (Customers INNER JOIN "
     "Orders ON Customers.CustomerID = Orders.CustomerID) ON Employees.EmployeeID = "
     "Orders.EmployeeID) INNER JOIN [Order Details] ON Orders.OrderID = [Order Details].OrderID) ON "
     "Products.ProductID = [Order Details].ProductID) ON Shippers.ShipperID = Orders.ShipVia;"},
    {"Product Sales for 1995", SavedQueryKind::Select,
     "SELECT DISTINCTROW Categories.CategoryName, Products.ProductName, "
     "Sum(CCur([Order Details].[UnitPrice]*[Quantity]*(1-[Discount])/100)*100) AS ProductSales\n"
     "FROM (Categories INNER JOIN Products ON Categories.CategoryID = Products.CategoryID) INNER "
     "JOIN (Orders INNER JOIN [Order Details] ON Orders.OrderID = [Order Details].OrderID) ON "
     "Products.ProductID = [Order Details].ProductID\n"
     "WHERE (((Orders.ShippedDate) Between #1/1/95# And #12/31/95#))\n"
     "GROUP BY Categories.CategoryName, Products.ProductName;"},
    {"Quarterly Orders", SavedQueryKind::Select,
     "SELECT DISTINCTROW Customers.CustomerID, Customers.CompanyName, Customers.City, "
     "Customers.Country\n"
     "FROM Customers RIGHT JOIN Orders ON Customers.CustomerID = Orders.CustomerID\n"
     "WHERE (((Orders.OrderDate) Between #1/1/95# And #12/31/95#));"},
    {"Current Product List", SavedQueryKind::Select,
     "SELECT [Product List].ProductID, [Product List].ProductName\n"
     "FROM Products AS [Product List]\n"
     "WHERE ((([Product List].Discontinued)=No))\n"
     "ORDER BY [Product List].ProductName;"},
    {"Category Sales for 1995", SavedQueryKind::Select,
     "SELECT DISTINCTROW [Product Sales for 1995].CategoryName, "
     "Sum([Product Sales for 1995].ProductSales) AS CategorySales\n"
     "FROM [Product Sales for 1995]\n"
     "GROUP BY [Product Sales for 1995].CategoryName;"},
    {"Products Above Average Price", SavedQueryKind::Select,
     "SELECT DISTINCTROW Products.ProductName, Products.UnitPrice\n"
     "FROM Products\n"
     "WHERE (((Products.UnitPrice)>(SELECT AVG([UnitPrice]) From Products)))\n"
     "ORDER BY Products.UnitPrice DESC;"},
    {"Ten Most Expensive Products", SavedQueryKind::Select,
     "SELECT DISTINCTROW TOP 10 Products.ProductName AS TenMostExpensiveProducts, "
     "Products.UnitPrice\n"
     "FROM Products\n"
     "ORDER BY Products.UnitPrice DESC;"},
    {"Employee Sales by Country", SavedQueryKind::Select,
     "PARAMETERS [Beginning Date] DateTime, [Ending Date] DateTime;\n"
     "SELECT DISTINCTROW Employees.Country, Employees.LastName, Employees.FirstName, "
     "Orders.ShippedDate, Orders.OrderID, [Order Subtotals].Subtotal AS SaleAmount\n"
     "FROM Employees INNER JOIN (Orders INNER JOIN [Order Subtotals] ON Orders.OrderID = "
     "[Order Subtotals].OrderID) ON Employees.EmployeeID = Orders.EmployeeID\n"
     "WHERE (((Orders.ShippedDate) Between [Beginning Date] And [Ending Date]));"},
    {"Sales by Year", SavedQueryKind::Select,
     "PARAMETERS [Forms]![Sales by Year Dialog]![BeginningDate] DateTime, "
     "[Forms]![Sales by Year Dialog]![EndingDate] DateTime;\n"
     "SELECT DISTINCTROW Orders.ShippedDate, Orders.OrderID, [Order Subtotals].Subtotal, "
     "Format([ShippedDate],\"yyyy\") AS [Year]\n"
     "FROM Orders INNER JOIN [Order Subtotals] ON Orders.OrderID = [Order Subtotals].OrderID\n"
     "WHERE (((Orders.ShippedDate) Is Not Null And (Orders.ShippedDate) Between "
     "[Forms]![Sales by Year Dialog]![BeginningDate] And "
     "[Forms]![Sales by Year Dialog]![EndingDate]));"},
    {"Customers and Suppliers by City", SavedQueryKind::Union,
     "SELECT City, CompanyName, ContactName, \"Customers\" AS [Relationship] \n"
     "FROM Customers\n"
     "UNION SELECT City, CompanyName, ContactName, \"Suppliers\"\n"
     "FROM Suppliers\n"
     "ORDER BY City, CompanyName;"},
    {"Quarterly Orders by Product", SavedQueryKind::Crosstab,
     "TRANSFORM Sum(CCur([Order Details].[UnitPrice]*[Quantity]*(1-[Discount])/100)*100) AS "
     "ProductAmount\n"
     "SELECT DISTINCTROW Products.ProductName, Orders.CustomerID, Year([OrderDate]) AS OrderYear\n"
     "FROM Products INNER JOIN (Orders INNER JOIN [Order Details] ON Orders.OrderID = "
     "[Order Details].OrderID) ON Products.ProductID = [Order Details].ProductID\n"
     "WHERE (((Orders.OrderDate) Between #1/1/95# And #12/31/95#))\n"
     "GROUP BY Products.ProductName, Orders.CustomerID, Year([OrderDate])\n"
     "PIVOT \"Qtr \" & DatePart(\"q\",[OrderDate],1,0) In (\"Qtr 1\",\"Qtr 2\",\"Qtr 3\",\"Qtr 4\");"},
};

// Every query in kNorthwindQueries is checked against the one database handle.
TEST(NorthwindQueries, RebuildAsAccessShowsThem) {
    KELVARA_REQUIRE_SHARED_FILE(kNorthwind);
    const auto database = openShared(kNorthwind);
    for (const ExpectedQuery& expected : kNorthwindQueries) {
        expectRebuilt(*database, expected);
    }
}

// listSavedQueries with no second argument leaves hidden queries out, and the file must give
// exactly 22 visible ones. Each must rebuild without a defect and keep two forms apart: sqlText is
// the shown form, and statement is the form the engine runs.
TEST(NorthwindQueries, AllTwentyTwoRebuildAndOnlyTheUnionAndCrosstabAreNotPlainSelects) {
    KELVARA_REQUIRE_SHARED_FILE(kNorthwind);
    const auto database = openShared(kNorthwind);
    const std::vector<SavedQuery> queries = listSavedQueries(*database);
    ASSERT_EQ(queries.size(), 22U);
    std::map<SavedQueryKind, int> kinds;
    for (const SavedQuery& query : queries) {
        SCOPED_TRACE(query.name);
        EXPECT_EQ(query.defect, "");
        EXPECT_FALSE(query.hidden);
        // The shown text always ends with the semicolon Access writes.
        EXPECT_EQ(query.sqlText.back(), ';');
        // The executable statement carries neither the semicolon nor the PARAMETERS declaration,
        // which are both stripped from the shown text.
        EXPECT_EQ(query.statement.find(';'), std::string::npos);
        EXPECT_EQ(query.statement.find("PARAMETERS"), std::string::npos);
        // std::map::operator[] inserts zero for a kind seen for the first time, so the count
        // starts at zero.
        ++kinds[query.kind];
    }
    // The counts are 20 + 1 + 1 = 22, which equals the whole listing, so no fourth kind appears
    // among the visible queries.
    EXPECT_EQ(kinds[SavedQueryKind::Select], 20);
    EXPECT_EQ(kinds[SavedQueryKind::Union], 1);
    EXPECT_EQ(kinds[SavedQueryKind::Crosstab], 1);
}

// Parameters come in declaration order. typeName keeps the declared type word, and kind is the
// matching ColumnKind, DateTime for both parameters of the first query checked.
TEST(NorthwindQueries, DeclaredParametersComeInOrderWithTheirTypes) {
    KELVARA_REQUIRE_SHARED_FILE(kNorthwind);
    const auto database = openShared(kNorthwind);
    const auto employeeSales = findSavedQuery(*database, "Employee Sales by Country");
    ASSERT_TRUE(employeeSales.has_value());
    ASSERT_EQ(employeeSales->parameters.size(), 2U);
    EXPECT_EQ(employeeSales->parameters[0].name, "Beginning Date");
    EXPECT_EQ(employeeSales->parameters[1].name, "Ending Date");
    for (const QueryParameter& parameter : employeeSales->parameters) {
        EXPECT_EQ(parameter.typeName, "DateTime");
        EXPECT_EQ(parameter.kind, ColumnKind::DateTime);
    }
    // A form reference is declared under its whole name, bangs included.
    const auto salesByYear = findSavedQuery(*database, "Sales by Year");
    ASSERT_TRUE(salesByYear.has_value());
    ASSERT_EQ(salesByYear->parameters.size(), 2U);
    // The declared name loses its square brackets but keeps the bangs: [Forms]![Sales by Year
    // Dialog]![BeginningDate] becomes Forms!Sales by Year Dialog!BeginningDate.
    EXPECT_EQ(salesByYear->parameters[0].name, "Forms!Sales by Year Dialog!BeginningDate");
    // The statement the engine runs leaves the declaration out.
    EXPECT_EQ(salesByYear->statement.rfind("SELECT DISTINCTROW Orders.ShippedDate", 0), 0U);
    // markedStatement replaces each parameter reference with a ? marker. Here both form references
    // in the BETWEEN become markers.
    EXPECT_NE(salesByYear->markedStatement.find("Is Not Null And (Orders.ShippedDate) Between ? And ?))"),
              std::string::npos);
    // markerParameters gives, for each ? in order, the index of its parameter: marker 0 is
    // BeginningDate and marker 1 is EndingDate.
    EXPECT_EQ(salesByYear->markerParameters, (std::vector<std::size_t>{0, 1}));
    // A reference to a form that nothing declares is a parameter all the same.
    const auto invoicesFilter = findSavedQuery(*database, "Invoices Filter");
    ASSERT_TRUE(invoicesFilter.has_value());
    ASSERT_EQ(invoicesFilter->parameters.size(), 1U);
    // An undeclared reference is still collected as a parameter, named from the reference in the
    // WHERE clause, with declared false.
    EXPECT_EQ(invoicesFilter->parameters[0].name, "Forms!Orders!OrderID");
    EXPECT_FALSE(invoicesFilter->parameters[0].declared);
    // The lone reference is replaced by ?, and the marked statement, like statement, has no
    // trailing semicolon.
    EXPECT_EQ(invoicesFilter->markedStatement,
              "SELECT DISTINCTROW Invoices.*\nFROM Invoices\nWHERE (((Invoices.OrderID)=?))");
}

// The crosstab runs as two grouped statements over Northwind's sources; its
// PIVOT list fixes the column headings.
TEST(NorthwindQueries, CrosstabSplitsIntoRowsAndCells) {
    KELVARA_REQUIRE_SHARED_FILE(kNorthwind);
    const auto database = openShared(kNorthwind);
    const auto query = findSavedQuery(*database, "Quarterly Orders by Product");
    ASSERT_TRUE(query.has_value());
    ASSERT_TRUE(query->crosstab.has_value());
    const CrosstabPlan& plan = *query->crosstab;
    // The FROM and WHERE clauses shared by both generated statements. The text begins with the
    // newline that separates them from the select list.
    const std::string sources =
        "\nFROM Products INNER JOIN (Orders INNER JOIN [Order Details] ON Orders.OrderID = "
        "[Order Details].OrderID) ON Products.ProductID = [Order Details].ProductID\n"
        "WHERE (((Orders.OrderDate) Between #1/1/95# And #12/31/95#))";
    // The crosstab's GROUP BY expressions, which both statements use as grouping keys.
    const std::string keys = "Products.ProductName, Orders.CustomerID, Year([OrderDate])";
    const std::string pivot = "\"Qtr \" & DatePart(\"q\",[OrderDate],1,0)";
    // The row statement keeps the original select list with its alias but drops DISTINCTROW,
    // appends the keys, and groups and orders by them. The result is one row per distinct key
    // combination, in key order.
    EXPECT_EQ(plan.rowStatement, "SELECT Products.ProductName, Orders.CustomerID, Year([OrderDate]) "
                                 "AS OrderYear, " +
                                     keys + sources + "\nGROUP BY " + keys + "\nORDER BY " + keys);
    // The cell statement selects the keys, the PIVOT expression and the TRANSFORM aggregate
    // without its alias. Grouping by keys plus pivot gives one value per row and column heading.
    EXPECT_EQ(plan.cellStatement,
              "SELECT " + keys + ", " + pivot +
                  ", Sum(CCur([Order Details].[UnitPrice]*[Quantity]*(1-[Discount])/100)*100)" +
                  sources + "\nGROUP BY " + keys + ", " + pivot);
    // In this query the select list and the GROUP BY list each hold three items, and both counts
    // are 3.
    EXPECT_EQ(plan.headingCount, 3U);
    EXPECT_EQ(plan.keyCount, 3U);
    // The headings are the PIVOT ... In list with the quotes removed, kept in list order.
    EXPECT_EQ(plan.fixedHeadings, (std::vector<std::string>{"Qtr 1", "Qtr 2", "Qtr 3", "Qtr 4"}));
}

// Lookup ignores case. The result carries the name as stored, not as asked for.
TEST(NorthwindQueries, FoundByNameWithoutRegardToCaseAndNotForTables) {
    KELVARA_REQUIRE_SHARED_FILE(kNorthwind);
    const auto database = openShared(kNorthwind);
    const auto query = findSavedQuery(*database, "order SUBTOTALS");
    ASSERT_TRUE(query.has_value());
    EXPECT_EQ(query->name, "Order Subtotals");
    // A table's name finds nothing, because only saved queries are searched. An unknown name
    // likewise gives an empty optional rather than an exception.
    EXPECT_FALSE(findSavedQuery(*database, "Orders").has_value());
    EXPECT_FALSE(findSavedQuery(*database, "No Such Query").has_value());
}

TEST(SampleQueries, RecordSourcesOfFormsAndReportsAreHiddenButFoundByName) {
    KELVARA_REQUIRE_SHARED_FILE(kSample);
    const auto database = openShared(kSample);
    std::vector<std::string> listed;
    for (const SavedQuery& query : listSavedQueries(*database)) {
        listed.push_back(query.name);
    }
    // Only the three visible queries are listed, in this order. Record sources whose names start
    // with ~sq_ are left out.
    EXPECT_EQ(listed, (std::vector<std::string>{"qryComputerHardwareInOwnerOrder",
                                                "qryCostsSummedByOwner", "qryGSTCalculations"}));
    // With hidden queries included the count is six: the three above plus three hidden record
    // sources.
    EXPECT_EQ(listSavedQueries(*database, true).size(), 6U);
    // A hidden record source is still found by its exact name and rebuilt like any other query.
    expectRebuilt(*database, {"~sq_ffrmAssetInventory", SavedQueryKind::Select,
                              "SELECT DISTINCTROW *\nFROM [Asset Items];"});
    expectRebuilt(*database,
                  {"qryGSTCalculations", SavedQueryKind::Select,
                   "SELECT [Asset Items].[Asset No], [Asset Items].Make, [Asset Items].Model, "
                   "[Asset Items].Acquired, [Asset Items].Cost, [Cost]/1.22 AS [Ex Tax], "
                   "[Cost]-([Cost]/1.22) AS GST\n"
                   "FROM [Asset Items];"});
}

// The public query test databases hold one query of each kind, with a join
// of two conditions, a self-join alias, a three-part union and a Text
// parameter; every Access version stores them alike.
const ExpectedQuery kEveryKindQueries[] = {
    {"SelectQuery", SavedQueryKind::Select,
     "SELECT DISTINCT Table1.*, Table2.col1, Table2.col2, Table3.col3\n"
     "FROM (Table1 LEFT JOIN Table3 ON Table1.col1 = Table3.col1) INNER JOIN Table2 ON "
     "(Table3.col1 = Table2.col2) AND (Table3.col1 = Table2.col1)\n"
     "WHERE (((Table2.col2)=\"foo\" Or (Table2.col2) In (\"buzz\",\"bazz\")))\n"
     "ORDER BY Table2.col1;"},
    {"UnionQuery", SavedQueryKind::Union,
     "Select Table1.col1, Table1.col2\nwhere Table1.col1 = \"foo\"\nUNION\n"
     "Select Table2.col1, Table2.col2\n"
     "UNION ALL Select Table3.col1, Table3.col2\nwhere Table3.col3 > \"blah\";"},
    {"CrosstabQuery", SavedQueryKind::Crosstab,
     "TRANSFORM Count([Table2].[col2]) AS CountOfcol2\n"
     "SELECT Table2_1.col1, [Table2].[col3], Avg(Table2_1.col2) AS AvgOfcol2\n"
     "FROM (Table1 INNER JOIN Table2 ON [Table1].[col1]=[Table2].[col1]) INNER JOIN Table2 AS "
     "Table2_1 ON [Table2].[col1]=Table2_1.col3\n"
     "WHERE ((([Table1].[col1])>\"10\") And ((Table2_1.col1) Is Not Null) And "
     "((Avg(Table2_1.col2))>\"10\"))\n"
     "GROUP BY Table2_1.col1, [Table2].[col3]\n"
     "ORDER BY [Table2].[col3]\n"
     "PIVOT [Table1].[col1];"},
    {"MakeTableQuery", SavedQueryKind::MakeTable,
     "SELECT Max(Table2.col1) AS MaxOfcol1, Table2.col2, Table3.col2 INTO Table4\n"
     "FROM (Table2 INNER JOIN Table1 ON Table2.col1 = Table1.col2) RIGHT JOIN Table3 ON "
     "Table1.col2 = Table3.col3\n"
     "GROUP BY Table2.col2, Table3.col2\n"
     "HAVING (((Max(Table2.col1))=\"buzz\") AND ((Table2.col2)<>\"blah\"));"},
    {"AppendQuery", SavedQueryKind::Append,
     "INSERT INTO Table3 ( col2, col2, col3 )\n"
     "SELECT [Table1].[col2], [Table2].[col2], [Table2].[col3]\n"
     "FROM Table3, Table1 INNER JOIN Table2 ON [Table1].[col1]=[Table2].[col1];"},
    {"UpdateQuery", SavedQueryKind::Update,
     "PARAMETERS [User Name] Text;\n"
     "UPDATE Table1\n"
     "SET Table1.col1 = \"foo\", Table1.col2 = [Table2].[col3], [Table2].[col1] = [User Name]\n"
     "WHERE ((([Table2].[col1]) Is Not Null));"},
    {"DeleteQuery", SavedQueryKind::Delete,
     "DELETE Table1.col1, Table1.col2, Table1.col3\n"
     "FROM Table1\n"
     "WHERE (((Table1.col1)>\"blah\"));"},
    {"DataDefinitionQuery", SavedQueryKind::DataDefinition,
     "CREATE TABLE Table5 (col1 CHAR, col2 CHAR);"},
    {"PassthroughQuery", SavedQueryKind::PassThrough, "ALTER TABLE Table4 DROP COLUMN col5;"},
};

// Each of the five files must list exactly the nine queries of kEveryKindQueries and rebuild each
// one identically. SCOPED_TRACE names the file so a failure shows which Access version's file it
// came from.
TEST(EveryKindOfQuery, RebuildsAlikeInEveryAccessVersion) {
    for (const std::string& file : kEveryKind) {
        SCOPED_TRACE(file);
        KELVARA_REQUIRE_SHARED_FILE(file);
        const auto database = openShared(file);
        // std::size on the array gives 9, so a file with any extra visible query fails here.
        EXPECT_EQ(listSavedQueries(*database).size(), std::size(kEveryKindQueries));
        for (const ExpectedQuery& expected : kEveryKindQueries) {
            expectRebuilt(*database, expected);
        }
    }
}

// What a client gets for running each kind by name.
TEST(EveryKindOfQuery, OnlySelectAndUnionQueriesRun) {
    // The last entry of kEveryKind stands in for all five files, which the previous test shows
    // store the queries alike.
    const std::string file = kEveryKind.back();
    KELVARA_REQUIRE_SHARED_FILE(file);
    const auto database = openShared(file);
    // A null sqlstate means checkRunnable must not throw. Otherwise it must throw a DriverError
    // with that SQLSTATE whose message contains the saying text.
    const struct {
        const char* query;
        const char* sqlstate; // nullptr: runs
        const char* saying;
    } cases[] = {
        {"SelectQuery", nullptr, ""},
        {"UnionQuery", nullptr, ""},
        {"AppendQuery", "HY000", "The driver is read-only: the append query 'AppendQuery' cannot be run"},
        {"UpdateQuery", "HY000", "read-only: the update query"},
        {"DeleteQuery", "HY000", "read-only: the delete query"},
        {"MakeTableQuery", "HY000", "read-only: the make-table query"},
        {"DataDefinitionQuery", "HY000", "read-only: the data-definition query"},
        {"PassthroughQuery", "HYC00", "is a pass-through query"},
        {"CrosstabQuery", "HYC00", "crosstab queries are not yet supported"},
    };
    // Write queries of every kind fail with HY000 because the driver is read-only. Pass-through
    // and crosstab queries fail with HYC00, the ODBC state for an optional feature that is not
    // implemented.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        const auto query = findSavedQuery(*database, c.query);
        ASSERT_TRUE(query.has_value());
        // Select and union queries must pass the check without throwing, and the loop moves on to
        // the next case.
        if (c.sqlstate == nullptr) {
            EXPECT_NO_THROW(checkRunnable(*query));
            continue;
        }
        try {
            checkRunnable(*query);
            // ADD_FAILURE, unlike FAIL, does not leave the test, so the loop still checks the
            // remaining cases.
            ADD_FAILURE() << "runs";
        } catch (const DriverError& error) {
            // EXPECT_STREQ compares the contents of the two C strings, not the pointers.
            EXPECT_STREQ(error.sqlstate(), c.sqlstate);
            EXPECT_NE(std::string(error.what()).find(c.saying), std::string::npos) << error.what();
        }
    }
}

// Fifty-six record sources of forms and subforms, some with subqueries in
// FROM and implicit parameters, from a Swedish database.
TEST(FormRecordSources, AllRebuildWithSubqueriesInFrom) {
    // Every record source in this file is hidden, so all the checks go through the listing that
    // includes hidden queries.
    KELVARA_REQUIRE_SHARED_FILE(kFormSources);
    const auto database = openShared(kFormSources);
    EXPECT_TRUE(listSavedQueries(*database).empty());
    const std::vector<SavedQuery> queries = listSavedQueries(*database, true);
    // Each of the 56 hidden record sources must rebuild without a defect and be flagged hidden.
    EXPECT_EQ(queries.size(), 56U);
    for (const SavedQuery& query : queries) {
        EXPECT_EQ(query.defect, "") << query.name;
        EXPECT_TRUE(query.hidden) << query.name;
    }
    // A subform's record source: PARAMETERS declares [__ID] with type Value, FROM holds a subquery
    // under a bracketed alias, and WHERE compares the parameter with a column of that subquery.
    expectRebuilt(*database,
                  {"~sq_cAAAA-OrdrarOLD~sq_cLogg", SavedQueryKind::Select,
                   "PARAMETERS [__ID] Value;\n"
                   "SELECT DISTINCTROW *\n"
                   "FROM (SELECT [Ordrar-Logg].ID, [Ordrar-Logg].[ID (parent)], [Ordrar-Logg].Datum, "
                   "[Ordrar-Logg].Anteckning, [Ordrar-Logg].Handläggare FROM [Ordrar-Logg]) AS "
                   "[AAAA-OrdrarOLD]\n"
                   "WHERE ([__ID] = [ID (parent)]);"});
}

} // namespace
} // namespace kelvara::driver
