// Connecting through the driver manager: the export program's connection text
// and questions, data sources, and the connection errors.
#include "odbc_client.hpp"

#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>

namespace kelvara::test {
namespace {

// The parameter is a suffix appended to the connection text of fixtures.mdb.
class ConnectionTexts : public ::testing::TestWithParam<const char*> {};

TEST_P(ConnectionTexts, ConnectAndAnswerEveryQuestionOfTheDatabaseLayer) {
    ExportClient client;
    // Every suffix, including a user and password holding '%' characters, must connect and give
    // the same answers.
    const ConnectAnswers a = client.open(connectionText(fixture("fixtures.mdb")) + GetParam());
    // Together these answers describe a read-only, forward-only driver without transactions.
    EXPECT_GE(a.apiConformance, SQL_OAC_LEVEL1);
    EXPECT_EQ(a.sqlConformance, SQL_OSC_MINIMUM);
    EXPECT_EQ(a.scrollConcurrency, static_cast<SQLUINTEGER>(SQL_SCCO_READ_ONLY));
    EXPECT_EQ(a.scrollOptions, static_cast<SQLUINTEGER>(SQL_SO_FORWARD_ONLY));
    EXPECT_EQ(a.txnCapable, SQL_TC_NONE);
    // Cursors stay open across commit and rollback, since there is nothing to commit.
    EXPECT_EQ(a.cursorCommit, SQL_CB_PRESERVE);
    EXPECT_EQ(a.cursorRollback, SQL_CB_PRESERVE);
    EXPECT_EQ(a.bookmarkPersistence, 0u);
    EXPECT_NE(a.getDataExtensions & SQL_GD_ANY_ORDER, 0u);
    EXPECT_EQ(a.readOnly, "Y");
    EXPECT_EQ(a.quoteChar, '`');
    // The completed connection text names the opened file under DBQ=.
    EXPECT_NE(a.completedConnection.find("DBQ=" + fixture("fixtures.mdb")), std::string::npos);
    // OneCol holds four rows, so the connection reads data as well as answering questions.
    EXPECT_EQ(client.exportTable("OneCol").size(), 4u);
}

INSTANTIATE_TEST_SUITE_P(WithAndWithoutUser, ConnectionTexts,
                         ::testing::Values("", ";UID=admin", ";PWD=secret", ";UID=admin;PWD=secret",
                                           ";UID=a%b;PWD=%s%d"));

// Connects with SQLConnect to a data source of the test odbc.ini and returns
// the database file the driver opened for it.
std::string databaseFileOfDataSource(const char* dataSource) {
    // Raw handles are used so that SQLConnect is reached with a data source name alone, without a
    // user or password.
    SQLHENV env;
    SQLHDBC dbc;
    SQLAllocEnv(&env);
    SQLAllocConnect(env, &dbc);
    const SQLRETURN rc = SQLConnect(dbc, reinterpret_cast<SQLCHAR*>(const_cast<char*>(dataSource)),
                                    SQL_NTS, nullptr, 0, nullptr, 0);
    // A failed connect is recorded but does not stop the function, so the handles are still freed
    // below.
    EXPECT_TRUE(SQL_SUCCEEDED(rc)) << diagnosticsOf(SQL_HANDLE_DBC, dbc).text;
    char name[256] = {};
    SQLSMALLINT length = 0;
    // SQL_DATABASE_NAME gives the path of the file the driver opened.
    SQLGetInfo(dbc, SQL_DATABASE_NAME, name, sizeof name, &length);
    SQLDisconnect(dbc);
    SQLFreeConnect(dbc);
    SQLFreeEnv(env);
    return name;
}

TEST(Connection, DataSourceNameInOdbcIniGivesTheFile) {
    // The KelvaraFixtures entry of the test odbc.ini leads to fixtures.accdb.
    EXPECT_EQ(databaseFileOfDataSource("KelvaraFixtures"), fixture("fixtures.accdb"));
}

// Connection strings copied from the web name Microsoft's current driver and
// often give the file as Database= rather than DBQ=.
struct NamedConnection {
    // This becomes the test's name through the lambda passed to INSTANTIATE_TEST_SUITE_P.
    const char* name;
    std::string text;
    // The number of rows OneCol must give in the opened file.
    std::size_t oneColRows;
};

class DriverNamesAndDatabaseKeyword : public ::testing::TestWithParam<NamedConnection> {};

TEST_P(DriverNamesAndDatabaseKeyword, OpenTheNamedFile) {
    ExportClient client;
    const ConnectAnswers answers = client.open(GetParam().text);
    EXPECT_EQ(client.exportTable("OneCol").size(), GetParam().oneColRows);
    // Whichever keyword named the file, the completed connection text reports it as DBQ=.
    EXPECT_NE(answers.completedConnection.find("DBQ="), std::string::npos);
}

// In the fourth case DBQ points at a file that does not exist. Reading four rows therefore proves
// that Database=, given first, was used.
INSTANTIATE_TEST_SUITE_P(
    Each, DriverNamesAndDatabaseKeyword,
    ::testing::Values(
        NamedConnection{"CurrentMicrosoftName",
                        "DRIVER={Microsoft Access Driver (*.mdb, *.accdb)};DBQ=" +
                            fixture("fixtures.accdb"),
                        4},
        NamedConnection{"DatabaseKeyword",
                        "DRIVER={MICROSOFT ACCESS DRIVER (*.mdb)};Database=" +
                            fixture("fixtures.mdb"),
                        4},
        NamedConnection{"DatabaseKeywordAnyCase",
                        "Driver={Kelvara Access Driver};DATABASE=" + fixture("fixtures.accdb"), 4},
        // Synonyms count as one keyword given twice: the first one counts.
        NamedConnection{"FirstOfDbqAndDatabaseCounts",
                        "DRIVER={Kelvara Access Driver};Database=" + fixture("fixtures.mdb") +
                            ";DBQ=/nonexistent.mdb",
                        4},
        NamedConnection{"DatabaseKeywordInTheDataSource", "DSN=KelvaraDatabaseKeyword", 4}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(Connection, DataSourceWithDatabaseKeywordGivesTheFile) {
    EXPECT_EQ(databaseFileOfDataSource("KelvaraDatabaseKeyword"), fixture("fixtures.mdb"));
}

// DRIVER alone, with no DBQ, fails with 08001 (see MissingDbq below). An empty result from Empty
// therefore shows that the data source, given first, was used.
TEST(Connection, DsnGivenFirstWinsOverDriver) {
    ExportClient client;
    client.open("DSN=KelvaraFixtures;DRIVER={MICROSOFT ACCESS DRIVER (*.mdb)}");
    EXPECT_EQ(client.exportTable("Empty").size(), 0u);
}

// Fixed values the driver reports about itself, and the function support it reports to the driver
// manager.
TEST(Connection, InformationAboutTheDriverAndFunctions) {
    ExportClient client;
    client.open(connectionText(fixture("fixtures.accdb")));
    char text[64] = {};
    SQLSMALLINT length = 0;
    ASSERT_EQ(SQLGetInfo(client.connection(), SQL_DBMS_NAME, text, sizeof text, &length),
              SQL_SUCCESS);
    EXPECT_STREQ(text, "ACCESS");
    ASSERT_EQ(SQLGetInfo(client.connection(), SQL_DBMS_VER, text, sizeof text, &length),
              SQL_SUCCESS);
    EXPECT_STREQ(text, "12.00.0000");
    ASSERT_EQ(SQLGetInfo(client.connection(), SQL_DRIVER_ODBC_VER, text, sizeof text, &length),
              SQL_SUCCESS);
    EXPECT_STREQ(text, "03.51");
    // A two-byte buffer cuts the driver name, with 01004 and the full length.
    ASSERT_EQ(SQLGetInfo(client.connection(), SQL_DRIVER_NAME, text, 2, &length),
              SQL_SUCCESS_WITH_INFO);
    // Two bytes hold one character and the terminator, so only the first letter remains.
    EXPECT_STREQ(text, "l");
    // The returned length is the full length of the name, 17, not the 1 character written.
    EXPECT_EQ(length, static_cast<SQLSMALLINT>(std::string("libkelvaraodbc.so").size()));
    EXPECT_EQ(diagnosticsOf(SQL_HANDLE_DBC, client.connection()).states.at(0), "01004");

    char native[64] = {};
    SQLINTEGER nativeLength = 0;
    // The driver returns the SQL text unchanged, with its backtick quotes kept.
    ASSERT_EQ(SQLNativeSql(client.connection(),
                           reinterpret_cast<SQLCHAR*>(const_cast<char*>("select * from `T`")),
                           SQL_NTS, reinterpret_cast<SQLCHAR*>(native), sizeof native,
                           &nativeLength),
              SQL_SUCCESS);
    EXPECT_STREQ(native, "select * from `T`");

    // The driver reports SQLGetData as supported and SQLSetPos as not.
    SQLUSMALLINT supported = SQL_FALSE;
    SQLGetFunctions(client.connection(), SQL_API_SQLGETDATA, &supported);
    EXPECT_EQ(supported, SQL_TRUE);
    SQLGetFunctions(client.connection(), SQL_API_SQLSETPOS, &supported);
    EXPECT_EQ(supported, SQL_FALSE);
}

// name labels the test; sqlstate is the first state expected; quoted is text the message must
// contain.
struct FailingConnection {
    const char* name;
    std::string text;
    const char* sqlstate;
    std::string quoted;
};

class ConnectionErrors : public ::testing::TestWithParam<FailingConnection> {};

TEST_P(ConnectionErrors, FailCleanlyWithSqlstateAndTheFileName) {
    ExportClient client;
    // open throws DbError when it cannot connect, so FAIL is reached only if the connection
    // succeeded.
    try {
        client.open(GetParam().text);
        FAIL() << "connected";
    } catch (const DbError& e) {
        ASSERT_FALSE(e.states.empty());
        EXPECT_EQ(e.states[0], GetParam().sqlstate) << e.text;
        EXPECT_NE(e.text.find(GetParam().quoted), std::string::npos) << e.text;
    }
}

// The four cases cover no DBQ at all, a missing file, a file that is not Access, and a directory.
// Each fails with 08001 and a message naming the keyword or the path.
INSTANTIATE_TEST_SUITE_P(
    Each, ConnectionErrors,
    ::testing::Values(
        FailingConnection{"MissingDbq", "DRIVER={MICROSOFT ACCESS DRIVER (*.mdb)};DSN=''", "08001",
                          "DBQ"},
        FailingConnection{"MissingFile", connectionText("/nonexistent/kelvara.mdb"), "08001",
                          "/nonexistent/kelvara.mdb"},
        FailingConnection{"NotAccess", connectionText(fixture("fixtures.json")), "08001",
                          "fixtures.json"},
        FailingConnection{"Directory", connectionText(fixture("real")), "08001", "real"}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

// Raw handles are used so that the exact return code of SQLDriverConnect can be checked.
TEST(ConnectionErrors, MessagesCarryTheDriversTags) {
    SQLHENV env;
    SQLHDBC dbc;
    SQLAllocEnv(&env);
    SQLAllocConnect(env, &dbc);
    std::string text = connectionText("/nonexistent.mdb");
    ASSERT_EQ(SQLDriverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR*>(text.data()), SQL_NTS,
                               nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT),
              SQL_ERROR);
    const DbError records = diagnosticsOf(SQL_HANDLE_DBC, dbc);
    // rfind with position 0 is a starts-with test: the message must begin with the driver's tags.
    EXPECT_EQ(records.text.rfind("[Kelvara][ODBC Access Driver]", 0), 0u) << records.text;
    SQLFreeConnect(dbc);
    SQLFreeEnv(env);
}

} // namespace
} // namespace kelvara::test
