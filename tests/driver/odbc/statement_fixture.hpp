#pragma once

// A statement handle on a fresh connection to an Access file, through the
// driver manager, for tests that make their own ODBC calls; and the reading
// of a result's rows as text that those tests share.
#include "odbc_client.hpp"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace kelvara::test {

// The spelling of NULL in the character forms below, unless a test asks for another.
inline const std::string kNullText = "<null>";

// The character form of a column of the current row; nullText for NULL and
// "<error STATE>" where SQLGetData fails.
inline std::string columnText(SQLHSTMT stmt, SQLUSMALLINT column,
                              const std::string& nullText = kNullText) {
    char buffer[512] = {};
    SQLLEN indicator = 0;
    const SQLRETURN rc = SQLGetData(stmt, column, SQL_C_CHAR, buffer, sizeof buffer, &indicator);
    if (!SQL_SUCCEEDED(rc))
        return "<error " + diagnosticsOf(SQL_HANDLE_STMT, stmt).states.at(0) + ">";
    return indicator == SQL_NULL_DATA ? nullText : buffer;
}

// Every remaining row of the open result, each column in its character form.
// The cursor stays open, for tests that go on asking the statement.
inline std::vector<std::vector<std::string>> rowsAsText(SQLHSTMT stmt,
                                                       const std::string& nullText = kNullText) {
    SQLSMALLINT count = 0;
    SQLNumResultCols(stmt, &count);
    std::vector<std::vector<std::string>> rows;
    while (SQL_SUCCEEDED(SQLFetch(stmt))) {
        std::vector<std::string> row;
        for (SQLUSMALLINT c = 1; c <= static_cast<SQLUSMALLINT>(count); ++c)
            row.push_back(columnText(stmt, c, nullText));
        rows.push_back(std::move(row));
    }
    return rows;
}

class StatementOn : public ::testing::Test {
protected:
    // Before connecting: the ODBC version and connection attributes the
    // client sets, as some clients do.
    virtual SQLINTEGER odbcVersion() const { return SQL_OV_ODBC3; }
    virtual void beforeConnect() {}
    virtual std::string databasePath() const { return fixture("fixtures.mdb"); }

    void SetUp() override { connectTo(databasePath()); }
    void TearDown() override {
        if (stmt != SQL_NULL_HSTMT)
            SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        if (dbc != SQL_NULL_HDBC) {
            SQLDisconnect(dbc);
            SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        }
        if (env != SQL_NULL_HENV)
            SQLFreeHandle(SQL_HANDLE_ENV, env);
    }
    // A connection to the file at path and a statement on it. Fixtures that
    // pick their file in the test body skip SetUp and call this themselves.
    void connectTo(const std::string& path) {
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env), SQL_SUCCESS);
        SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION,
                      reinterpret_cast<SQLPOINTER>(static_cast<SQLLEN>(odbcVersion())), 0);
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc), SQL_SUCCESS);
        beforeConnect();
        std::string text = connectionText(path);
        ASSERT_TRUE(
            SQL_SUCCEEDED(SQLDriverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR*>(text.data()),
                                           SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT)))
            << diagnosticsOf(SQL_HANDLE_DBC, dbc).text;
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt), SQL_SUCCESS);
    }
    SQLRETURN run(std::string text) {
        return SQLExecDirect(stmt, reinterpret_cast<SQLCHAR*>(text.data()), SQL_NTS);
    }
    void setStmt(SQLINTEGER attribute, SQLULEN value) {
        ASSERT_TRUE(SQL_SUCCEEDED(
            SQLSetStmtAttr(stmt, attribute, reinterpret_cast<SQLPOINTER>(value), 0)))
            << diagnosticsOf(SQL_HANDLE_STMT, stmt).text;
    }
    // The character form of a column of the current row; "<null>" for NULL.
    std::string text(SQLUSMALLINT column) { return columnText(stmt, column); }
    // Every row of the open result, each column in its character form; the
    // cursor is closed after.
    std::vector<std::vector<std::string>> readAll() {
        auto rows = rowsAsText(stmt);
        SQLFreeStmt(stmt, SQL_CLOSE);
        return rows;
    }
    std::string firstState() {
        const auto states = diagnosticsOf(SQL_HANDLE_STMT, stmt).states;
        return states.empty() ? "" : states.front();
    }

    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLHSTMT stmt = SQL_NULL_HSTMT;
};

} // namespace kelvara::test
