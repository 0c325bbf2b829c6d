// Saved queries as clients meet them through the driver manager: listed as
// views, described, run by name with their parameters, crosstabs laid out,
// and the kinds the driver cannot run refused. Expected rows are counted
// from the stored rows of Northwind's tables.
#include "statement_fixture.hpp"
#include "tests/support/shared_files.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace kelvara::test {
namespace {

const std::string kNorthwind = "fixtures/real/nwind.mdb";
const std::string kSample = "fixtures/real/ASampleDatabase.accdb";
const std::string kEveryKind = "realworld/V2010__queryTestV2010.accdb";

SQLCHAR* sqlText(const char* text) {
    return reinterpret_cast<SQLCHAR*>(const_cast<char*>(text));
}

using Rows = std::vector<std::vector<std::string>>;

class SavedQueries : public StatementOn {
protected:
    // Each test picks its file, and connects in its body.
    void SetUp() override {}

    // An ODBC 3 connection to a file of the shared folder, and a statement.
    void connect(const std::string& file) { connectTo(sharedFile(file)); }

    SQLRETURN run(const std::string& statement) {
        SQLFreeStmt(stmt, SQL_CLOSE);
        return SQLExecDirect(stmt, sqlText(statement.c_str()), SQL_NTS);
    }

    std::vector<std::string> columnNames() {
        SQLSMALLINT count = 0;
        SQLNumResultCols(stmt, &count);
        std::vector<std::string> names;
        for (SQLUSMALLINT c = 1; c <= static_cast<SQLUSMALLINT>(count); ++c) {
            char name[128] = {};
            SQLDescribeCol(stmt, c, reinterpret_cast<SQLCHAR*>(name), sizeof name, nullptr, nullptr,
                           nullptr, nullptr, nullptr);
            names.emplace_back(name);
        }
        return names;
    }

    // TABLE_NAME and TABLE_TYPE of each row SQLTables gives.
    std::vector<std::pair<std::string, std::string>> tables(const char* pattern, const char* types) {
        EXPECT_EQ(SQLTables(stmt, nullptr, 0, nullptr, 0, pattern ? sqlText(pattern) : nullptr,
                            SQL_NTS, types ? sqlText(types) : nullptr, SQL_NTS),
                  SQL_SUCCESS)
            << diagnosticsOf(SQL_HANDLE_STMT, stmt).text;
        std::vector<std::pair<std::string, std::string>> rows;
        for (const auto& row : readAll())
            rows.emplace_back(row[2], row[3]);
        return rows;
    }

    DbError failure() { return diagnosticsOf(SQL_HANDLE_STMT, stmt); }
};

class NorthwindSavedQueries : public SavedQueries {
protected:
    void SetUp() override {
        KELVARA_REQUIRE_SHARED_FILE(kNorthwind);
        connect(kNorthwind);
    }
};

// Twenty select queries and one union are views, in order of name without
// regard to case; the crosstab query, which runs only on its own, is not.
TEST_F(NorthwindSavedQueries, SelectAndUnionQueriesAreViews) {
    const std::vector<std::string> expected = {
        "Alphabetical List of Products", "Catalog", "Category Sales for 1995",
        "Current Product List", "Customers and Suppliers by City", "Employee Sales by Country",
        "Invoices", "Invoices Filter", "Order Details Extended", "Order Subtotals", "Orders Qry",
        "Product Sales for 1995", "Products Above Average Price", "Products by Category",
        "Quarterly Orders", "Sales by Category", "Sales by Year", "Sales Totals by Amount",
        "Summary of Sales by Quarter", "Summary of Sales by Year", "Ten Most Expensive Products"};
    std::vector<std::string> names;
    for (const auto& [name, type] : tables(nullptr, "VIEW")) {
        EXPECT_EQ(type, "VIEW");
        names.push_back(name);
    }
    EXPECT_EQ(names, expected);
}

TEST_F(NorthwindSavedQueries, TablesComeBeforeViewsAndPatternsFindBoth) {
    const auto all = tables(nullptr, nullptr);
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(all.front().second, "TABLE");
    EXPECT_EQ(all.back().second, "VIEW");
    using Listed = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(tables("order%", "'TABLE','VIEW'"),
              (Listed{{"Order Details", "TABLE"}, {"Orders", "TABLE"},
                      {"Order Details Extended", "VIEW"}, {"Order Subtotals", "VIEW"},
                      {"Orders Qry", "VIEW"}}));
    EXPECT_EQ(tables("invoices%", "TABLE"), Listed{});
}

// A view's columns are its result's: names from the query, types from what
// they compute (a Sum of Currency stays Currency).
TEST_F(NorthwindSavedQueries, SQLColumnsDescribesAViewByItsResult) {
    ASSERT_EQ(SQLColumns(stmt, nullptr, 0, nullptr, 0, sqlText("Order Subtotals"), SQL_NTS, nullptr,
                         0),
              SQL_SUCCESS)
        << failure().text;
    const Rows columns = readAll();
    ASSERT_EQ(columns.size(), 2U);
    EXPECT_EQ(columns[0][2], "Order Subtotals");
    EXPECT_EQ(columns[0][3], "OrderID");
    EXPECT_EQ(columns[0][4], std::to_string(SQL_INTEGER));
    EXPECT_EQ(columns[1][3], "Subtotal");
    EXPECT_EQ(columns[1][5], "CURRENCY");
    EXPECT_EQ(columns[1][16], "2"); // ORDINAL_POSITION
    ASSERT_EQ(SQLColumns(stmt, nullptr, 0, nullptr, 0, sqlText("Invoices"), SQL_NTS,
                         sqlText("Sales%"), SQL_NTS),
              SQL_SUCCESS);
    const Rows salesperson = readAll();
    ASSERT_EQ(salesperson.size(), 1U);
    EXPECT_EQ(salesperson[0][3], "Salesperson");
    EXPECT_EQ(salesperson[0][16], "14");
}

// Row counts worked out from the stored rows of the tables each query reads.
TEST_F(NorthwindSavedQueries, EverySavedSelectAndUnionReturnsItsRows) {
    const std::pair<const char*, std::size_t> expected[] = {
        {"Alphabetical List of Products", 69}, // the products not discontinued
        {"Catalog", 69},
        {"Category Sales for 1995", 8}, // every category sold in 1995
        {"Current Product List", 69},
        {"Customers and Suppliers by City", 120}, // 91 customers and 29 suppliers
        {"Invoices", 2155},                       // every order line
        {"Order Details Extended", 2155},
        {"Order Subtotals", 830}, // every order
        {"Orders Qry", 830},
        {"Product Sales for 1995", 77},
        {"Products Above Average Price", 25},
        {"Products by Category", 69},
        // DISTINCTROW over a join that shows only Customers: one row per
        // customer who ordered in 1995, not one per order.
        {"Quarterly Orders", 84},
        {"Sales by Category", 77},
        {"Sales Totals by Amount", 61}, // orders over 2500 shipped in 1995
        {"Summary of Sales by Quarter", 809}, // orders shipped
        {"Summary of Sales by Year", 809},
        {"Ten Most Expensive Products", 10},
    };
    for (const auto& [query, rows] : expected) {
        SCOPED_TRACE(query);
        ASSERT_EQ(run("select * from [" + std::string(query) + "]"), SQL_SUCCESS) << failure().text;
        EXPECT_EQ(readAll().size(), rows);
    }
}

TEST_F(NorthwindSavedQueries, UnionSortsItsRowsByCityAndCompany) {
    ASSERT_EQ(run("select * from [Customers and Suppliers by City]"), SQL_SUCCESS) << failure().text;
    EXPECT_EQ(columnNames(),
              (std::vector<std::string>{"City", "CompanyName", "ContactName", "Relationship"}));
    const Rows rows = readAll();
    ASSERT_EQ(rows.size(), 120U);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"Aachen", "Drachenblut Delikatessen",
                                                 "Sven Ottlieb", "Customers"}));
    EXPECT_EQ(rows.back()[3], "Suppliers"); // Zaandam's Zaanse Snoepfabriek
}

// The quarters are the PIVOT list's; the cells of Ernst Handel's Alice
// Mutton orders of 1995: 31.20 x 45 less 20% in March, 39.00 x 8 less 5%
// in November.
TEST_F(NorthwindSavedQueries, CrosstabLaysItsCellsUnderTheQuarters) {
    ASSERT_EQ(run("select * from [Quarterly Orders by Product]"), SQL_SUCCESS) << failure().text;
    EXPECT_EQ(columnNames(), (std::vector<std::string>{"ProductName", "CustomerID", "OrderYear",
                                                       "Qtr 1", "Qtr 2", "Qtr 3", "Qtr 4"}));
    const Rows rows = readAll();
    EXPECT_EQ(rows.size(), 914U); // product and customer pairs ordered in 1995
    const auto ernstHandel = std::find_if(rows.begin(), rows.end(), [](const auto& row) {
        return row[0] == "Alice Mutton" && row[1] == "ERNSH";
    });
    ASSERT_NE(ernstHandel, rows.end());
    EXPECT_EQ(*ernstHandel, (std::vector<std::string>{"Alice Mutton", "ERNSH", "1995", "1123.2000",
                                                      "<null>", "<null>", "296.4000"}));
    // Inside another statement it is refused with a message saying so.
    ASSERT_EQ(run("select count(*) from [Quarterly Orders by Product]"), SQL_ERROR);
    EXPECT_NE(failure().text.find("crosstab queries are not yet supported inside other"),
              std::string::npos);
}

// The parameters are bound in declaration order; without them the query
// names what it needs.
TEST_F(NorthwindSavedQueries, ParameterQueryTakesItsValuesInDeclarationOrder) {
    ASSERT_EQ(SQLPrepare(stmt, sqlText("select * from [Employee Sales by Country]"), SQL_NTS),
              SQL_SUCCESS)
        << failure().text;
    SQLSMALLINT count = 0;
    ASSERT_EQ(SQLNumParams(stmt, &count), SQL_SUCCESS);
    EXPECT_EQ(count, 2);
    ASSERT_EQ(SQLExecute(stmt), SQL_ERROR);
    const DbError missing = failure();
    EXPECT_TRUE(missing.has("07002"));
    EXPECT_NE(missing.text.find("This query needs the parameters [Beginning Date], [Ending Date]"),
              std::string::npos)
        << missing.text;
    SQL_DATE_STRUCT from{1995, 1, 1};
    SQL_DATE_STRUCT to{1995, 12, 31};
    SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_TYPE_DATE, SQL_TYPE_DATE, 10, 0, &from, 0,
                     nullptr);
    SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_TYPE_DATE, SQL_TYPE_DATE, 10, 0, &to, 0, nullptr);
    ASSERT_EQ(SQLExecute(stmt), SQL_SUCCESS) << failure().text;
    EXPECT_EQ(readAll().size(), 393U); // the orders shipped in 1995
    to = {1995, 3, 31};
    ASSERT_EQ(SQLExecute(stmt), SQL_SUCCESS) << failure().text;
    EXPECT_EQ(readAll().size(), 92U); // ... in its first quarter
}

// A form reference nothing declares is a parameter too.
TEST_F(NorthwindSavedQueries, FormReferenceIsAParameter) {
    ASSERT_EQ(SQLPrepare(stmt, sqlText("select * from [Invoices Filter]"), SQL_NTS), SQL_SUCCESS)
        << failure().text;
    ASSERT_EQ(SQLExecute(stmt), SQL_ERROR);
    EXPECT_NE(failure().text.find("This query needs the parameter [Forms]![Orders]![OrderID]"),
              std::string::npos)
        << failure().text;
    SQLINTEGER order = 10248;
    SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 10, 0, &order, 0, nullptr);
    ASSERT_EQ(SQLExecute(stmt), SQL_SUCCESS) << failure().text;
    EXPECT_EQ(readAll().size(), 3U); // order 10248 has three lines
}

// The sample database's queries, worked out from its 65 asset rows.
TEST_F(SavedQueries, SampleDatabaseQueriesReturnWhatTheirRowsGive) {
    KELVARA_REQUIRE_SHARED_FILE(kSample);
    connect(kSample);
    ASSERT_EQ(run("select * from qryComputerHardwareInOwnerOrder"), SQL_SUCCESS) << failure().text;
    const Rows hardware = readAll();
    ASSERT_EQ(hardware.size(), 24U);
    EXPECT_EQ(hardware.front()[1], "Admin & Accounts");
    EXPECT_EQ(hardware.back()[1], "Sales");

    ASSERT_EQ(run("select * from qryCostsSummedByOwner"), SQL_SUCCESS) << failure().text;
    EXPECT_EQ(columnNames(), (std::vector<std::string>{"Owner", "Asset Category", "SumOfCost"}));
    const Rows sums = readAll();
    ASSERT_EQ(sums.size(), 14U); // owner and category pairs
    EXPECT_NE(std::find(sums.begin(), sums.end(),
                        std::vector<std::string>{"Maintenance", "Computer Hardware", "6974.5000"}),
              sums.end());

    // Currency divided by a number is a Double: 1995.50 / 1.22 and the rest.
    ASSERT_EQ(run("select * from qryGSTCalculations where [Asset No] = 30050"), SQL_SUCCESS)
        << failure().text;
    const Rows gst = readAll();
    ASSERT_EQ(gst.size(), 1U);
    EXPECT_EQ(gst[0][5], "1635.655737704918");
    EXPECT_EQ(gst[0][6], "359.844262295082");
}

// Access asks for a value for any name a saved query cannot find. The union
// query of this file selects without FROM, so each column it names is such
// a prompt: undeclared, asked for by name, then bound like any parameter.
TEST_F(SavedQueries, UndeclaredNamesArePromptedParameters) {
    KELVARA_REQUIRE_SHARED_FILE(kEveryKind);
    connect(kEveryKind);
    ASSERT_EQ(SQLPrepare(stmt, sqlText("select * from UnionQuery"), SQL_NTS), SQL_SUCCESS)
        << failure().text;
    SQLSMALLINT count = 0;
    ASSERT_EQ(SQLNumParams(stmt, &count), SQL_SUCCESS);
    ASSERT_EQ(count, 7); // Table1.col1 is used twice and asked for once
    ASSERT_EQ(SQLExecute(stmt), SQL_ERROR);
    const DbError missing = failure();
    EXPECT_TRUE(missing.has("07002")) << missing.text;
    EXPECT_NE(missing.text.find("This query needs the parameters [Table1.col1], [Table1.col2], "
                                "[Table2.col1], [Table2.col2], [Table3.col3], [Table3.col1], "
                                "[Table3.col2]"),
              std::string::npos)
        << missing.text;
    // Table1.col1 = "foo" keeps the first SELECT's row, Table3.col3 > "blah"
    // the third's; a bound value stands wherever its name is used.
    char values[7][8] = {"foo", "a", "b", "c", "bzz", "d", "e"};
    SQLLEN lengths[7];
    for (SQLUSMALLINT i = 0; i < 7; ++i) {
        lengths[i] = SQL_NTS;
        ASSERT_EQ(SQLBindParameter(stmt, i + 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 50, 0,
                                   values[i], sizeof values[i], &lengths[i]),
                  SQL_SUCCESS);
    }
    ASSERT_EQ(SQLExecute(stmt), SQL_SUCCESS) << failure().text;
    EXPECT_EQ(readAll(), (Rows{{"b", "c"}, {"d", "e"}, {"foo", "a"}}));
    std::strcpy(values[0], "bar");
    std::strcpy(values[4], "abc");
    ASSERT_EQ(SQLExecute(stmt), SQL_SUCCESS) << failure().text;
    EXPECT_EQ(readAll(), (Rows{{"b", "c"}}));
}

// A name no table has is still an error outside a saved query.
TEST_F(SavedQueries, UnknownNameInAStatementIsAnError) {
    KELVARA_REQUIRE_SHARED_FILE(kEveryKind);
    connect(kEveryKind);
    ASSERT_EQ(run("select Nonexistent from Table1"), SQL_ERROR);
    EXPECT_TRUE(failure().has("42S22")) << failure().text;
}

// What each kind of query the driver cannot run says by name.
TEST_F(SavedQueries, KindsThatCannotRunAreRefusedWithTheReason) {
    KELVARA_REQUIRE_SHARED_FILE(kEveryKind);
    connect(kEveryKind);
    const struct {
        const char* query;
        const char* state;
        const char* saying;
    } cases[] = {
        {"UpdateQuery", "HY000", "The driver is read-only: the update query 'UpdateQuery'"},
        {"AppendQuery", "HY000", "read-only: the append query"},
        {"DeleteQuery", "HY000", "read-only: the delete query"},
        {"MakeTableQuery", "HY000", "read-only: the make-table query"},
        {"DataDefinitionQuery", "HY000", "read-only: the data-definition query"},
        {"PassthroughQuery", "HYC00", "is a pass-through query"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        ASSERT_EQ(run(std::string("select * from ") + c.query), SQL_ERROR);
        const DbError error = failure();
        EXPECT_TRUE(error.has(c.state)) << error.text;
        EXPECT_NE(error.text.find(c.saying), std::string::npos) << error.text;
    }
}

} // namespace
} // namespace kelvara::test
