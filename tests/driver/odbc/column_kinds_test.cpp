// The column kinds of Access 2007 to 2019 (calculated, extended-date,
// multi-value, attachment, version-history and unknown columns) and linked
// tables, read from files Access wrote, through the real driver manager.
#include "statement_fixture.hpp"
#include "tests/support/shared_files.hpp"

#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>

namespace kelvara::test {
namespace {

const std::string kCalculated = "realworld/V2010__calcFieldTestV2010.accdb";
const std::string kExtendedDates = "realworld/V2019__extDateTestV2019.accdb";
const std::string kComplex = "realworld/V2007__complexDataTestV2007.accdb";
const std::string kUnknown = "realworld/V2007__unsupportedFieldsTestV2007.accdb";
const std::string kLinker = "realworld/V2007__linkerTestV2007.accdb";
const std::string kOdbcLinker = "realworld/V2007__odbcLinkerTestV2007.accdb";

// The rows of a query, one line each, values joined by "|", NULL as "NULL".
std::string queryText(const std::string& file, const std::string& statement) {
    ExportClient client;
    client.open(connectionText(sharedFile(file)));
    client.setReadOn(true);
    std::string text;
    for (const Row& row : client.query(statement)) {
        for (std::size_t c = 0; c < row.size(); ++c) {
            text += (c == 0 ? "" : "|") + row[c].value_or("NULL");
        }
        text += "\n";
    }
    return text;
}

struct ValueCase {
    const char* what;
    std::string file;
    std::string statement;
    std::string expected;
};

// What Access shows for each of these rows.
const ValueCase kValueCases[] = {
    {"calculated text, integer, currency, Yes/No, memo, decimal and single", kCalculated,
     "select LastFirst, LastFirstLen, Salary, MonthlySalary, IsRich, AllNames, WeeklySalary, "
     "BoolTest, Popularity, DecimalTest, FloatTest, BigNumTest from Table1 where ID <= 2",
     "Wayne, Bruce|12|1000000.0000|83333.3333|1|Wayne, Bruce=Wayne, Bruce|19230.7692307692|1|"
     "50.325000|50.325000|2583.2092|56505085819.424791296572280180\n"
     "Simpson, Bart|13|-1.0000|-0.0833|0|Simpson, Bart=Simpson, Bart|-0.0192307692307692|1|"
     "-36.222200|-36.222200|0.0035889593|-0.0784734499180612994241100748\n"},
    {"calculated decimals keep each value's own scale", kCalculated,
     "select WeeklySalary, BigNumTest from Table1 where ID = 3", "0|0.00000000\n"},
    {"extended dates to 100 ns, and a calculated ordinary date", kExtendedDates,
     "select ID, DateExt, DateNormalCalc from Table1 where ID >= 5 and ID <= 8",
     "5|NULL|NULL\n"
     "6|2021-06-14 22:45:12.3456789|2021-06-14 22:45:12\n"
     "7|1765-06-14 12:45:00.0000000|1765-06-14 12:45:00\n"
     "8|0100-06-14 12:45:00.1234567|0100-06-14 12:45:00\n"},
    {"multi-value and attachment lists in stored order; the history column stays hidden",
     kComplex, "select * from Table1",
     "row1|NULL|NULL|NULL|NULL\n"
     "row2|row2-memo|row2-memo|value1;value4|test_data.txt;test_data2.txt\n"
     "row3|row3-memo|row3-memo-again|value1;value2;value3;value4|NULL\n"
     "row4|row4-memo|row4-memo|NULL|test_data2.txt\n"},
    {"unknown types as their bytes, an unknown complex kind as its key", kUnknown,
     "select * from Test",
     "1|FFFE736F6D6564617461|37000000|1\n"
     "2|FFFE6F746865722064617461|F3FFFFFF|2\n"
     "3|NULL|02000000|3\n"},
    {"a linked table reads through its link", kLinker, "select * from Table2", "1|bar\n"},
};

class ColumnKindValues : public ::testing::TestWithParam<ValueCase> {};

TEST_P(ColumnKindValues, AreWhatAccessShows) {
    KELVARA_REQUIRE_SHARED_FILE(GetParam().file);
    EXPECT_EQ(queryText(GetParam().file, GetParam().statement), GetParam().expected)
        << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(Shared, ColumnKindValues, ::testing::ValuesIn(kValueCases));

struct ConditionCase {
    std::string file;
    std::string statement;
    std::string expected;
};

// WHERE and ORDER BY on calculated and extended-date columns, against
// literals and against ordinary dates.
const ConditionCase kConditionCases[] = {
    {kCalculated, "select ID from Table1 where LastFirstLen > 10", "1\n2\n"},
    {kCalculated, "select ID from Table1 where DecimalTest < 0 or LastFirst = 'doe, john'",
     "2\n3\n"},
    {kCalculated, "select ID from Table1 order by BigNumTest", "2\n3\n4\n1\n"},
    {kExtendedDates, "select ID from Table1 where DateExt > #2021-06-14 12:00:00#", "3\n6\n"},
    {kExtendedDates, "select ID from Table1 where DateExt = #6/14/2021 12:45#", "3\n"},
    {kExtendedDates, "select ID from Table1 where DateExt < #1800-01-01#", "7\n8\n9\n"},
    {kExtendedDates, "select ID from Table1 where DateExt > DateNormal", "6\n8\n"},
    {kExtendedDates, "select ID from Table1 where DateExt is not null order by DateExt desc",
     "6\n3\n4\n2\n1\n7\n9\n8\n"},
};

class ColumnKindConditions : public ::testing::TestWithParam<ConditionCase> {};

TEST_P(ColumnKindConditions, SelectTheRightRows) {
    KELVARA_REQUIRE_SHARED_FILE(GetParam().file);
    EXPECT_EQ(queryText(GetParam().file, GetParam().statement), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Shared, ColumnKindConditions, ::testing::ValuesIn(kConditionCases));

// An ODBC 3 connection to one shared file, for the catalog functions and the
// C types the export program does not use.
class Odbc3Connection {
public:
    explicit Odbc3Connection(const std::string& file) {
        SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env_);
        SQLSetEnvAttr(env_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
        SQLAllocHandle(SQL_HANDLE_DBC, env_, &dbc_);
        std::string text = connectionText(sharedFile(file));
        connected_ = SQL_SUCCEEDED(SQLDriverConnect(dbc_, nullptr,
                                                    reinterpret_cast<SQLCHAR*>(text.data()),
                                                    SQL_NTS, nullptr, 0, nullptr,
                                                    SQL_DRIVER_NOPROMPT));
        SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &stmt_);
    }
    ~Odbc3Connection() {
        SQLFreeHandle(SQL_HANDLE_STMT, stmt_);
        if (connected_) {
            SQLDisconnect(dbc_);
        }
        SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
        SQLFreeHandle(SQL_HANDLE_ENV, env_);
    }
    Odbc3Connection(const Odbc3Connection&) = delete;
    Odbc3Connection& operator=(const Odbc3Connection&) = delete;

    SQLHSTMT statement() const { return stmt_; }

    // COLUMN_NAME|DATA_TYPE|TYPE_NAME|COLUMN_SIZE|DECIMAL_DIGITS of each column.
    std::vector<std::string> describedColumns(const std::string& table) {
        std::string name = table;
        std::string all = "%";
        SQLColumns(stmt_, nullptr, 0, nullptr, 0, reinterpret_cast<SQLCHAR*>(name.data()), SQL_NTS,
                   reinterpret_cast<SQLCHAR*>(all.data()), SQL_NTS);
        std::vector<std::string> described;
        while (SQL_SUCCEEDED(SQLFetch(stmt_))) {
            std::string line;
            for (const SQLUSMALLINT field : {SQLUSMALLINT{4}, SQLUSMALLINT{5}, SQLUSMALLINT{6},
                                             SQLUSMALLINT{7}, SQLUSMALLINT{9}})
                line += (field == 4 ? "" : "|") + columnText(stmt_, field, "NULL");
            described.push_back(line);
        }
        SQLCloseCursor(stmt_);
        return described;
    }

private:
    SQLHENV env_ = SQL_NULL_HENV;
    SQLHDBC dbc_ = SQL_NULL_HDBC;
    SQLHSTMT stmt_ = SQL_NULL_HSTMT;
    bool connected_ = false;
};

TEST(ColumnKindDescriptions, SQLColumnsGivesTheResultTypeOrTheKindsOwnType) {
    KELVARA_REQUIRE_SHARED_FILE(kCalculated);
    const auto calculated = Odbc3Connection(kCalculated).describedColumns("Table1");
    ASSERT_EQ(calculated.size(), 17U);
    EXPECT_EQ(calculated[3], "LastFirst|12|VARCHAR|243|NULL");
    EXPECT_EQ(calculated[5], "LastFirstLen|4|INTEGER|10|0");
    EXPECT_EQ(calculated[7], "MonthlySalary|2|CURRENCY|19|4");
    EXPECT_EQ(calculated[8], "IsRich|-7|BIT|1|NULL");
    EXPECT_EQ(calculated[9], "AllNames|-1|LONGCHAR|1073741823|NULL");
    EXPECT_EQ(calculated[16], "BigNumTest|2|DECIMAL|28|0");
    EXPECT_EQ(calculated[15], "FloatTest|7|REAL|7|0");

    const auto dates = Odbc3Connection(kExtendedDates).describedColumns("Table1");
    ASSERT_EQ(dates.size(), 6U);
    EXPECT_EQ(dates[2], "DateExt|93|DATETIME2|27|7");
    EXPECT_EQ(dates[5], "DateNormalCalc|93|DATETIME|19|0");

    const auto complex = Odbc3Connection(kComplex).describedColumns("Table1");
    EXPECT_EQ(complex, (std::vector<std::string>{
                           "id|12|VARCHAR|255|NULL", "memo-data|-1|LONGCHAR|1073741823|NULL",
                           "append-memo-data|-1|LONGCHAR|1073741823|NULL",
                           "multi-value-data|-1|LONGCHAR|1073741823|NULL",
                           "attach-data|-1|LONGCHAR|1073741823|NULL"}));

    const auto unknown = Odbc3Connection(kUnknown).describedColumns("Test");
    EXPECT_EQ(unknown, (std::vector<std::string>{
                           "ID|4|INTEGER|10|0", "UnknownVar|-4|LONGBINARY|1073741823|NULL",
                           "UnknownFix|-2|BINARY|4|NULL", "UnknownComplex|4|INTEGER|10|0"}));
}

TEST(ColumnKindDescriptions, ExtendedDateGivesNanosecondsAsTimestamp) {
    KELVARA_REQUIRE_SHARED_FILE(kExtendedDates);
    Odbc3Connection connection(kExtendedDates);
    std::string statement = "select DateExt from Table1 where ID = 6";
    SQLHSTMT stmt = connection.statement();
    ASSERT_TRUE(SQL_SUCCEEDED(
        SQLExecDirect(stmt, reinterpret_cast<SQLCHAR*>(statement.data()), SQL_NTS)));
    ASSERT_TRUE(SQL_SUCCEEDED(SQLFetch(stmt)));
    SQL_TIMESTAMP_STRUCT stamp{};
    SQLLEN indicator = 0;
    ASSERT_TRUE(SQL_SUCCEEDED(
        SQLGetData(stmt, 1, SQL_C_TYPE_TIMESTAMP, &stamp, sizeof stamp, &indicator)));
    EXPECT_EQ(stamp.year, 2021);
    EXPECT_EQ(stamp.hour, 22);
    EXPECT_EQ(stamp.second, 12);
    EXPECT_EQ(stamp.fraction, 345678900U);
}

TEST(LinkedTables, AreSynonymsBesideTheTables) {
    KELVARA_REQUIRE_SHARED_FILE(kLinker);
    ExportClient client;
    client.open(connectionText(sharedFile(kLinker)));
    EXPECT_EQ(listTables(client, "TABLE"), std::vector<std::string>{"Table1"});
    EXPECT_EQ(listTables(client, "SYNONYM"), std::vector<std::string>{"Table2"});
}

std::string errorOf(const std::string& path, const std::string& statement) {
    ExportClient client;
    client.open(connectionText(path));
    try {
        client.query(statement);
    } catch (const DbError& error) {
        return error.text;
    }
    return "no error";
}

TEST(LinkedTables, ThatCannotBeFollowedNameTheTableAndTheTarget) {
    KELVARA_REQUIRE_SHARED_FILE(kOdbcLinker);
    EXPECT_NE(errorOf(sharedFile(kOdbcLinker), "select * from Ordrar")
                  .find("The table 'Ordrar' is linked to the ODBC data source "
                        "'DSN=Magnapinna;Description=Safexit;UID=safexit;PWD=...;"
                        "APP=Microsoft Office;DATABASE=safexit', which this driver cannot read."),
              std::string::npos);

    // The linking file alone, without the file it links to beside it.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("kelvara-link-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::filesystem::path alone = folder / "linker.accdb";
    std::filesystem::copy_file(sharedFile(kLinker), alone,
                               std::filesystem::copy_options::overwrite_existing);
    const std::string error = errorOf(alone.string(), "select * from Table2");
    std::filesystem::remove_all(folder);
    EXPECT_NE(error.find("The table 'Table2' is linked to 'Z:\\jackcess_test\\linkeeTest.accdb', "
                         "which cannot be found here (also looked for 'linkeeTest.accdb' beside "
                         "this database)."),
              std::string::npos)
        << error;
}

TEST(UnknownTables, MessageNamesTablesWithASimilarName) {
    KELVARA_REQUIRE_SHARED_FILE(kLinker);
    const std::string path = sharedFile(kLinker);
    EXPECT_NE(errorOf(path, "select * from Table")
                  .find("Cannot find the table 'Table'. Tables with a similar name: 'Table1', "
                        "'Table2'."),
              std::string::npos);
    EXPECT_NE(errorOf(path, "select * from Customers")
                  .find("Cannot find the table 'Customers'. Make sure it exists and that its "
                        "name is spelled correctly."),
              std::string::npos);
}

} // namespace
} // namespace kelvara::test
