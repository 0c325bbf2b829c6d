// Northwind's saved queries as catalog functions report them, through the
// driver manager.
#include "odbc_client.hpp"
#include "tests/support/shared_files.hpp"

#include <gtest/gtest.h>

namespace kelvara::test {
namespace {

const std::string kNorthwind = "fixtures/real/nwind.mdb";

// SQLTables takes non-const SQLCHAR pointers, so the cast drops const to let string literals be
// passed as its input patterns.
SQLCHAR* sqlText(const char* text) {
    return reinterpret_cast<SQLCHAR*>(const_cast<char*>(text));
}

// Owns an environment, a connection and a statement handle: SetUp allocates them in that order and
// connects, and TearDown frees them in reverse order.
class NorthwindCatalog : public ::testing::Test {
protected:
    void SetUp() override {
        KELVARA_REQUIRE_SHARED_FILE(kNorthwind);
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env), SQL_SUCCESS);
        // The ODBC version must be set on the environment before a connection handle is allocated
        // from it; without it the driver manager refuses the allocation with HY010.
        SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc), SQL_SUCCESS);
        std::string text = connectionText(sharedFile(kNorthwind));
        ASSERT_TRUE(
            SQL_SUCCEEDED(SQLDriverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR*>(text.data()),
                                           SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT)))
            << diagnosticsOf(SQL_HANDLE_DBC, dbc).text;
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt), SQL_SUCCESS);
    }
    void TearDown() override {
        // A handle stays null when SetUp stops before allocating it, for example when the shared
        // file is absent or an assertion fails, so only the handles that were made are freed.
        if (stmt != SQL_NULL_HSTMT)
            SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        if (dbc != SQL_NULL_HDBC) {
            // The connection is disconnected first, since the driver manager refuses to free a
            // handle that is still connected.
            SQLDisconnect(dbc);
            SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        }
        if (env != SQL_NULL_HENV)
            SQLFreeHandle(SQL_HANDLE_ENV, env);
    }

    // TABLE_NAME and TABLE_TYPE of each row SQLTables gives.
    std::vector<std::pair<std::string, std::string>> tables(const char* pattern, const char* types) {
        EXPECT_EQ(SQLTables(stmt, nullptr, 0, nullptr, 0, pattern ? sqlText(pattern) : nullptr,
                            SQL_NTS, types ? sqlText(types) : nullptr, SQL_NTS),
                  SQL_SUCCESS)
            << diagnosticsOf(SQL_HANDLE_STMT, stmt).text;
        std::vector<std::pair<std::string, std::string>> rows;
        // Columns 3 and 4 of a SQLTables row are TABLE_NAME and TABLE_TYPE. The buffers start
        // zeroed, so a value SQLGetData does not write reads as an empty string.
        while (SQL_SUCCEEDED(SQLFetch(stmt))) {
            char name[256] = {};
            char type[32] = {};
            SQLGetData(stmt, 3, SQL_C_CHAR, name, sizeof name, nullptr);
            SQLGetData(stmt, 4, SQL_C_CHAR, type, sizeof type, nullptr);
            rows.emplace_back(name, type);
        }
        // Closing the cursor leaves the statement free for the next catalog call; a second
        // SQLTables on an open cursor fails with 24000.
        SQLCloseCursor(stmt);
        return rows;
    }

    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLHSTMT stmt = SQL_NULL_HSTMT;
};

// Twenty select queries and one union are views, in order of name without
// regard to case; the crosstab query, which the driver cannot run, is not.
TEST_F(NorthwindCatalog, SelectAndUnionQueriesAreViews) {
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

TEST_F(NorthwindCatalog, TablesComeBeforeViewsAndPatternsFindBoth) {
    // Null name and type arguments list every name of every type.
    const auto all = tables(nullptr, nullptr);
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(all.front().second, "TABLE");
    EXPECT_EQ(all.back().second, "VIEW");
    using Rows = std::vector<std::pair<std::string, std::string>>;
    // The pattern matches without regard to case. The types argument is a quoted, comma-separated
    // list. Within the result, the two tables come before the three views, and each group is in
    // name order.
    EXPECT_EQ(tables("order%", "'TABLE','VIEW'"),
              (Rows{{"Order Details", "TABLE"}, {"Orders", "TABLE"},
                    {"Order Details Extended", "VIEW"}, {"Order Subtotals", "VIEW"},
                    {"Orders Qry", "VIEW"}}));
    // Invoices is listed only as a view, so asking for tables alone gives no row at all.
    EXPECT_EQ(tables("invoices%", "TABLE"), Rows{});
}

} // namespace
} // namespace kelvara::test
