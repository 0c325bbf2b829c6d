// Parameters whose values are sent at execution time, through the driver
// manager: SQLBindParameter with SQL_DATA_AT_EXEC or SQL_LEN_DATA_AT_EXEC,
// SQL_NEED_DATA from SQLExecute or SQLExecDirect, SQLParamData naming each
// parameter by the pointer it was bound with, SQLPutData sending the value
// in pieces. PHP's PDO_ODBC sends every parameter this way.
#include "statement_fixture.hpp"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace kelvara::test {
namespace {

// One SQLPutData call: its bytes, and the length argument (the byte count
// unless told otherwise).
struct Piece {
    std::string bytes;
    SQLLEN length = kByteCount;
    static constexpr SQLLEN kByteCount = -1000;
};

std::string bytesOf(const std::u16string& text) {
    return std::string(reinterpret_cast<const char*>(text.data()), text.size() * 2);
}

template <class T> std::string bytesOf(T value) {
    std::string bytes(sizeof value, '\0');
    std::memcpy(bytes.data(), &value, sizeof value);
    return bytes;
}

class DataAtExecution : public StatementOn {
protected:
    void prepare(const std::string& sql) {
        std::string text = sql;
        ASSERT_EQ(SQLPrepare(stmt, reinterpret_cast<SQLCHAR*>(text.data()), SQL_NTS), SQL_SUCCESS)
            << diagnosticsOf(SQL_HANDLE_STMT, stmt).text;
    }
    // Binds parameter `number` for data at execution, with `token` as the
    // value pointer SQLParamData hands back.
    void bindAtExecution(SQLUSMALLINT number, SQLSMALLINT cType, SQLSMALLINT sqlType,
                         SQLLEN& indicator, void* token) {
        ASSERT_EQ(SQLBindParameter(stmt, number, SQL_PARAM_INPUT, cType, sqlType, 255, 0, token, 0,
                                   &indicator),
                  SQL_SUCCESS)
            << diagnosticsOf(SQL_HANDLE_STMT, stmt).text;
    }
    // SQLParamData, expecting SQL_NEED_DATA and `token`.
    void expectAskedFor(void* token) {
        SQLPOINTER asked = nullptr;
        ASSERT_EQ(SQLParamData(stmt, &asked), SQL_NEED_DATA)
            << diagnosticsOf(SQL_HANDLE_STMT, stmt).text;
        EXPECT_EQ(asked, token);
    }
    SQLRETURN put(const Piece& piece) {
        const SQLLEN length = piece.length == Piece::kByteCount
                                  ? static_cast<SQLLEN>(piece.bytes.size())
                                  : piece.length;
        return SQLPutData(stmt, const_cast<char*>(piece.bytes.c_str()), length);
    }
    void send(const std::vector<Piece>& pieces) {
        for (const Piece& piece : pieces)
            ASSERT_EQ(put(piece), SQL_SUCCESS) << diagnosticsOf(SQL_HANDLE_STMT, stmt).text;
    }
    // The last SQLParamData, which runs the statement.
    void finish() {
        SQLPOINTER asked = nullptr;
        ASSERT_EQ(SQLParamData(stmt, &asked), SQL_SUCCESS)
            << diagnosticsOf(SQL_HANDLE_STMT, stmt).text;
    }
    std::vector<std::string> firstColumn() {
        std::vector<std::string> values;
        for (const auto& row : readAll())
            values.push_back(row.at(0));
        return values;
    }

    int token1 = 0, token2 = 0; // their addresses are the tokens
};

struct SentCase {
    const char* name;
    const char* sql;
    SQLSMALLINT cType;
    SQLSMALLINT sqlType;
    bool lengthGiven; // SQL_LEN_DATA_AT_EXEC(total) rather than SQL_DATA_AT_EXEC
    std::vector<Piece> pieces;
    std::vector<std::string> expected;
};

class SentValues : public DataAtExecution, public ::testing::WithParamInterface<SentCase> {};

// Each value is sent, executed by the last SQLParamData, and selects the
// rows it should; then the same statement runs again and asks again.
TEST_P(SentValues, SelectTheRowsTheirValueSelects) {
    const SentCase& c = GetParam();
    prepare(c.sql);
    std::size_t total = 0;
    for (const Piece& piece : c.pieces)
        total += piece.bytes.size();
    SQLLEN indicator =
        c.lengthGiven ? SQL_LEN_DATA_AT_EXEC(static_cast<SQLLEN>(total)) : SQL_DATA_AT_EXEC;
    bindAtExecution(1, c.cType, c.sqlType, indicator, &token1);
    for (int execution = 0; execution < 2; ++execution) {
        ASSERT_EQ(SQLExecute(stmt), SQL_NEED_DATA) << diagnosticsOf(SQL_HANDLE_STMT, stmt).text;
        expectAskedFor(&token1);
        send(c.pieces);
        finish();
        EXPECT_EQ(firstColumn(), c.expected) << "execution " << execution;
    }
}

const std::u16string kJapanese = u"日本語テキスト 😀";

INSTANTIATE_TEST_SUITE_P(
    Each, SentValues,
    ::testing::Values(
        SentCase{"TextInThreePieces", "select ID from AllTypes where Name = ?", SQL_C_CHAR,
                 SQL_VARCHAR, true, {{"He said "}, {"\"hi\", "}, {"then left"}}, {"4"}},
        SentCase{"TextEndedByNul", "select ID from AllTypes where Name = ?", SQL_C_CHAR,
                 SQL_VARCHAR, false, {{"Al", SQL_NTS}, {"ice", SQL_NTS}}, {"1"}},
        // The pieces split a UTF-16 surrogate pair, even a code unit.
        SentCase{"WideTextSplitInsideACharacter", "select ID from AllTypes where Name = ?",
                 SQL_C_WCHAR, SQL_WVARCHAR, true,
                 {{bytesOf(kJapanese).substr(0, 17)}, {bytesOf(kJapanese).substr(17)}}, {"8"}},
        // PDO_ODBC's way: every value as text, with the type SQLDescribeParam gave.
        SentCase{"NumberAsText", "select Name from AllTypes where ID = ?", SQL_C_CHAR, SQL_INTEGER,
                 true, {{"4"}}, {"He said \"hi\", then left"}},
        SentCase{"Integer", "select Name from AllTypes where ID = ?", SQL_C_SLONG, SQL_INTEGER,
                 false, {{bytesOf<SQLINTEGER>(1), 0}}, {"Alice"}},
        SentCase{"Timestamp", "select ID from AllTypes where Stamp = ?", SQL_C_TYPE_TIMESTAMP,
                 SQL_TYPE_TIMESTAMP, false,
                 {{bytesOf(SQL_TIMESTAMP_STRUCT{1900, 1, 1, 0, 0, 0, 0})}}, {"4"}},
        // Null and empty are told apart: only row 3 has an empty Name.
        SentCase{"Null", "select Count(*) from AllTypes where Name = ?", SQL_C_CHAR, SQL_VARCHAR,
                 false, {{"", SQL_NULL_DATA}}, {"0"}},
        SentCase{"Empty", "select Count(*) from AllTypes where Name = ?", SQL_C_CHAR, SQL_VARCHAR,
                 true, {{""}}, {"1"}}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

// Parameters sent at execution time are asked for in parameter order, the
// others read from their buffers; SQLExecDirect asks as SQLExecute does.
TEST_F(DataAtExecution, SeveralParametersMixedWithBoundOnesByExecDirect) {
    SQLLEN first = SQL_DATA_AT_EXEC, third = SQL_LEN_DATA_AT_EXEC(5);
    bindAtExecution(1, SQL_C_CHAR, SQL_VARCHAR, first, &token1);
    SQLINTEGER upper = 3;
    SQLLEN upperLength = 0;
    ASSERT_EQ(SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &upper, 0,
                               &upperLength),
              SQL_SUCCESS);
    bindAtExecution(3, SQL_C_CHAR, SQL_VARCHAR, third, &token2);
    ASSERT_EQ(run("select ID from People where (FirstName = ? and ID <= ?) or FirstName = ? "
                  "order by ID"),
              SQL_NEED_DATA);
    expectAskedFor(&token1);
    send({{"Zo"}, {"\xC3\xAB"}}); // "Zoë", the UTF-8 of ë on its own
    expectAskedFor(&token2);
    send({{"Pedro"}});
    finish();
    const auto ids = firstColumn();
    ASSERT_FALSE(ids.empty());
    EXPECT_EQ(ids.front(), "1");
    EXPECT_NE(std::find(ids.begin(), ids.end(), "8"), ids.end());
}

// Calls out of turn give HY010 and leave the sequence where it was;
// SQLCancel gives it up, and the statement runs again from the start.
TEST_F(DataAtExecution, OutOfSequenceCallsAndCancel) {
    SQLPOINTER asked = nullptr;
    EXPECT_EQ(SQLParamData(stmt, &asked), SQL_ERROR);
    EXPECT_EQ(firstState(), "HY010");
    EXPECT_EQ(SQLPutData(stmt, const_cast<char*>("x"), 1), SQL_ERROR);
    EXPECT_EQ(firstState(), "HY010");

    prepare("select ID from AllTypes where Name = ?");
    SQLLEN indicator = SQL_DATA_AT_EXEC;
    bindAtExecution(1, SQL_C_CHAR, SQL_VARCHAR, indicator, &token1);
    ASSERT_EQ(SQLExecute(stmt), SQL_NEED_DATA);
    // Data before SQLParamData has named the parameter.
    EXPECT_EQ(SQLPutData(stmt, const_cast<char*>("Alice"), 5), SQL_ERROR);
    EXPECT_EQ(firstState(), "HY010");
    const auto outOfTurn = [&](const char* what, SQLRETURN rc) {
        EXPECT_EQ(rc, SQL_ERROR) << what;
        EXPECT_EQ(firstState(), "HY010") << what;
    };
    outOfTurn("SQLExecute", SQLExecute(stmt));
    outOfTurn("SQLFetch", SQLFetch(stmt));
    outOfTurn("SQLFreeStmt(SQL_CLOSE)", SQLFreeStmt(stmt, SQL_CLOSE));
    expectAskedFor(&token1);
    send({{"Ali"}});
    outOfTurn("SQLExecDirect", run("select 1 from AllTypes"));
    EXPECT_EQ(SQLCancel(stmt), SQL_SUCCESS);
    outOfTurn("SQLParamData after SQLCancel", SQLParamData(stmt, &asked));

    // Nothing of the abandoned value is kept.
    ASSERT_EQ(SQLExecute(stmt), SQL_NEED_DATA);
    expectAskedFor(&token1);
    send({{"Alice"}});
    finish();
    EXPECT_EQ(firstColumn(), std::vector<std::string>{"1"});
}

// (A null after data is refused by the driver manager itself, with HY011.)
struct RefusedPiece {
    const char* name;
    SQLSMALLINT cType;
    std::vector<Piece> accepted;
    Piece refused;
    const char* sqlstate;
};

class RefusedPieces : public DataAtExecution,
                      public ::testing::WithParamInterface<RefusedPiece> {};

TEST_P(RefusedPieces, AreRefusedWithTheirSqlstate) {
    const RefusedPiece& c = GetParam();
    prepare("select ID from AllTypes where Name = ?");
    SQLLEN indicator = SQL_DATA_AT_EXEC;
    bindAtExecution(1, c.cType, SQL_VARCHAR, indicator, &token1);
    ASSERT_EQ(SQLExecute(stmt), SQL_NEED_DATA);
    expectAskedFor(&token1);
    send(c.accepted);
    EXPECT_EQ(put(c.refused), SQL_ERROR);
    EXPECT_EQ(firstState(), c.sqlstate);
    EXPECT_EQ(SQLCancel(stmt), SQL_SUCCESS);
}

INSTANTIATE_TEST_SUITE_P(
    Each, RefusedPieces,
    ::testing::Values(
        RefusedPiece{"SecondPieceOfAnInteger", SQL_C_SLONG, {{bytesOf<SQLINTEGER>(1)}},
                     {bytesOf<SQLINTEGER>(2)}, "HY019"},
        RefusedPiece{"TextAfterNull", SQL_C_CHAR, {{"", SQL_NULL_DATA}}, {"Al"}, "HY020"},
        RefusedPiece{"NegativeLength", SQL_C_CHAR, {}, {"Al", -7}, "HY090"}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

// Clients that ask before binding learn that the length need not be given.
TEST_F(DataAtExecution, LengthIsNotNeededInAdvance) {
    char answer[4] = {};
    SQLSMALLINT length = 0;
    ASSERT_EQ(SQLGetInfo(dbc, SQL_NEED_LONG_DATA_LEN, answer, sizeof answer, &length), SQL_SUCCESS);
    EXPECT_STREQ(answer, "N");
}

} // namespace
} // namespace kelvara::test
