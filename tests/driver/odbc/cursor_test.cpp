// Cursors as clients use them through the driver manager: manual-commit mode,
// static scrollable cursors, block fetches with either binding, SQLSetPos
// inside a block, ODBC 2's SQLExtendedFetch, and a driver manager told to
// load its cursor library only when the driver needs it.
#include "statement_fixture.hpp"

#include <array>
#include <cstring>

namespace kelvara::test {
namespace {

using CursorTest = StatementOn;

// Autocommit off is accepted and reads back. SQLEndTran succeeds on either handle, while the value
// 7 is rejected.
TEST_F(CursorTest, ManualCommitModeIsAcceptedAndEndingTransactionsDoesNothing) {
    ASSERT_EQ(SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT,
                                reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0),
              SQL_SUCCESS)
        << diagnosticsOf(SQL_HANDLE_DBC, dbc).text;
    // Starts at 99 so that a getter writing nothing would be caught.
    SQLUINTEGER mode = 99;
    SQLGetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, &mode, 0, nullptr);
    EXPECT_EQ(mode, static_cast<SQLUINTEGER>(SQL_AUTOCOMMIT_OFF));
    ASSERT_EQ(run("select V from OneCol"), SQL_SUCCESS);
    EXPECT_EQ(readAll().size(), 4u);
    EXPECT_EQ(SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT), SQL_SUCCESS);
    EXPECT_EQ(SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_ROLLBACK), SQL_SUCCESS);
    EXPECT_EQ(SQLEndTran(SQL_HANDLE_ENV, env, SQL_COMMIT), SQL_SUCCESS);
    // Nothing is written, so the driver still reports no transactions.
    SQLUSMALLINT capable = 99;
    SQLGetInfo(dbc, SQL_TXN_CAPABLE, &capable, sizeof capable, nullptr);
    EXPECT_EQ(capable, SQL_TC_NONE);
    EXPECT_EQ(SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(7), 0),
              SQL_ERROR);
}

// One step of the walk: orientation, offset, and the IDs expected in rowset order. state is the
// first SQLSTATE expected, "" for none.
struct Scroll {
    SQLSMALLINT orientation;
    SQLLEN offset;
    std::vector<int> ids; // empty: SQL_NO_DATA
    const char* state = "";
};

// Every orientation in one walk over AllTypes (IDs 1 to 8) with rowsets of
// three: each step starts where the one before left the cursor.
TEST_F(CursorTest, StaticCursorsScrollInEveryDirection) {
    setStmt(SQL_ATTR_CURSOR_TYPE, SQL_CURSOR_STATIC);
    setStmt(SQL_ATTR_ROW_ARRAY_SIZE, 3);
    std::array<SQLINTEGER, 3> ids{};
    std::array<SQLLEN, 3> indicators{};
    std::array<SQLUSMALLINT, 3> status{};
    SQLULEN fetched = 0;
    SQLSetStmtAttr(stmt, SQL_ATTR_ROW_STATUS_PTR, status.data(), 0);
    SQLSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0);
    ASSERT_EQ(run("select ID from AllTypes order by ID"), SQL_SUCCESS);
    SQLBindCol(stmt, 1, SQL_C_SLONG, ids.data(), 0, indicators.data());
    // Trace with 8 rows and rowsets of 3. PRIOR from after the end gives 6–8. PRIOR from row 2
    // would start before row 1, so rows 1–3 come back with 01S06. RELATIVE 5 from before the start
    // gives 5–7. ABSOLUTE -1 gives the last row alone. RELATIVE -2 from after the end (position 9)
    // gives 7–8. ABSOLUTE -10 lies before the start.
    const Scroll walk[] = {
        {SQL_FETCH_NEXT, 0, {1, 2, 3}},
        {SQL_FETCH_NEXT, 0, {4, 5, 6}},
        {SQL_FETCH_NEXT, 0, {7, 8}},
        {SQL_FETCH_NEXT, 0, {}},
        {SQL_FETCH_PRIOR, 0, {6, 7, 8}},
        {SQL_FETCH_ABSOLUTE, 2, {2, 3, 4}},
        {SQL_FETCH_PRIOR, 0, {1, 2, 3}, "01S06"},
        {SQL_FETCH_PRIOR, 0, {}},
        {SQL_FETCH_RELATIVE, 5, {5, 6, 7}},
        {SQL_FETCH_RELATIVE, -1, {4, 5, 6}},
        {SQL_FETCH_RELATIVE, 0, {4, 5, 6}},
        {SQL_FETCH_LAST, 0, {6, 7, 8}},
        {SQL_FETCH_ABSOLUTE, -1, {8}},
        {SQL_FETCH_FIRST, 0, {1, 2, 3}},
        {SQL_FETCH_ABSOLUTE, 9, {}},
        {SQL_FETCH_RELATIVE, -2, {7, 8}},
        {SQL_FETCH_ABSOLUTE, 0, {}},
        {SQL_FETCH_ABSOLUTE, -10, {}},
    };
    int step = 0;
    for (const Scroll& s : walk) {
        SCOPED_TRACE("step " + std::to_string(++step));
        const SQLRETURN rc = SQLFetchScroll(stmt, s.orientation, s.offset);
        if (s.ids.empty()) {
            EXPECT_EQ(rc, SQL_NO_DATA);
            // A step that finds no rows must also set the fetched count to 0.
            EXPECT_EQ(fetched, 0u);
            continue;
        }
        ASSERT_TRUE(SQL_SUCCEEDED(rc)) << diagnosticsOf(SQL_HANDLE_STMT, stmt).text;
        // Only the PRIOR from row 2 expects a state, 01S06.
        EXPECT_EQ(firstState(), s.state);
        ASSERT_EQ(fetched, s.ids.size());
        // Slots past the fetched count must read SQL_ROW_NOROW; in step 3, for example, slot 2
        // does.
        for (std::size_t i = 0; i < 3; ++i) {
            if (i < s.ids.size()) {
                EXPECT_EQ(ids[i], s.ids[i]);
                EXPECT_EQ(status[i], SQL_ROW_SUCCESS);
            } else {
                EXPECT_EQ(status[i], SQL_ROW_NOROW);
            }
        }
    }
}

// text(n) reads column n of the row the cursor is on.
TEST_F(CursorTest, GetDataReadsAnyRowOfABlockThatSetPosPositionsOn) {
    setStmt(SQL_ATTR_CURSOR_TYPE, SQL_CURSOR_STATIC);
    ASSERT_EQ(run("select ID, Notes from AllTypes order by ID"), SQL_SUCCESS);
    ASSERT_EQ(SQLFetchScroll(stmt, SQL_FETCH_LAST, 0), SQL_SUCCESS);
    EXPECT_EQ(text(1), "8");
    ASSERT_EQ(SQLFetchScroll(stmt, SQL_FETCH_ABSOLUTE, 1), SQL_SUCCESS);
    EXPECT_EQ(text(2), "Short note");
    // The same row again is read again from its start.
    ASSERT_EQ(SQLFetchScroll(stmt, SQL_FETCH_RELATIVE, 0), SQL_SUCCESS);
    EXPECT_EQ(text(2), "Short note");

    // With rowsets of 4 the first block holds IDs 1–4. Position 3 lands on ID 3. Position 5 lies
    // outside the block (HY107), and SQL_UPDATE is refused.
    setStmt(SQL_ATTR_ROW_ARRAY_SIZE, 4);
    ASSERT_EQ(SQLFetchScroll(stmt, SQL_FETCH_FIRST, 0), SQL_SUCCESS);
    EXPECT_EQ(text(1), "1");
    ASSERT_EQ(SQLSetPos(stmt, 3, SQL_POSITION, SQL_LOCK_NO_CHANGE), SQL_SUCCESS);
    EXPECT_EQ(text(1), "3");
    EXPECT_EQ(SQLSetPos(stmt, 5, SQL_POSITION, SQL_LOCK_NO_CHANGE), SQL_ERROR);
    EXPECT_EQ(firstState(), "HY107");
    EXPECT_EQ(SQLSetPos(stmt, 1, SQL_UPDATE, SQL_LOCK_NO_CHANGE), SQL_ERROR);
}

// On a forward-only cursor FETCH_FIRST fails with HY106.
TEST_F(CursorTest, ForwardOnlyCursorsOnlyMoveForward) {
    ASSERT_EQ(run("select ID from AllTypes"), SQL_SUCCESS);
    EXPECT_EQ(SQLFetchScroll(stmt, SQL_FETCH_FIRST, 0), SQL_ERROR);
    EXPECT_EQ(firstState(), "HY106");
    ASSERT_EQ(SQLFetchScroll(stmt, SQL_FETCH_NEXT, 0), SQL_SUCCESS);
    EXPECT_EQ(text(1), "1");
    // Blocks continue where single rows stopped.
    setStmt(SQL_ATTR_ROW_ARRAY_SIZE, 5);
    // The block starts after ID 1 and holds IDs 2–6, so position 5 is ID 6. The next block holds
    // only 7 and 8.
    ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);
    EXPECT_EQ(text(1), "2");
    ASSERT_EQ(SQLSetPos(stmt, 5, SQL_POSITION, SQL_LOCK_NO_CHANGE), SQL_SUCCESS);
    EXPECT_EQ(text(1), "6");
    SQLULEN fetched = 0;
    SQLSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0);
    ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);
    EXPECT_EQ(fetched, 2u);
    EXPECT_EQ(SQLFetch(stmt), SQL_NO_DATA);
}

// Column-wise binding with rowsets of 5: each column gets its own array, indexed by row in the
// block.
TEST_F(CursorTest, BlocksFillColumnWiseArrays) {
    setStmt(SQL_ATTR_ROW_ARRAY_SIZE, 5);
    SQLULEN fetched = 0;
    std::array<SQLUSMALLINT, 5> status{};
    SQLSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0);
    SQLSetStmtAttr(stmt, SQL_ATTR_ROW_STATUS_PTR, status.data(), 0);
    ASSERT_EQ(run("select ID, Name, Tiny from AllTypes order by ID"), SQL_SUCCESS);
    std::array<SQLINTEGER, 5> ids{};
    std::array<std::array<char, 8>, 5> names{};
    std::array<signed char, 5> tiny{};
    std::array<SQLLEN, 5> idLength{}, nameLength{}, tinyLength{};
    SQLBindCol(stmt, 1, SQL_C_SLONG, ids.data(), 0, idLength.data());
    // Eight bytes hold seven characters and the terminator.
    SQLBindCol(stmt, 2, SQL_C_CHAR, names.data(), 8, nameLength.data());
    // 255 in row 6 does not fit a signed byte: that row alone fails.
    SQLBindCol(stmt, 3, SQL_C_STINYINT, tiny.data(), 0, tinyLength.data());

    // The second name is null, and the fourth is cut to "He said" while its length reports all 23
    // characters.
    ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS_WITH_INFO); // "He said..." is cut
    EXPECT_EQ(fetched, 5u);
    EXPECT_EQ(ids, (std::array<SQLINTEGER, 5>{1, 2, 3, 4, 5}));
    EXPECT_STREQ(names[0].data(), "Alice");
    EXPECT_EQ(nameLength[1], SQL_NULL_DATA);
    EXPECT_STREQ(names[3].data(), "He said");
    EXPECT_EQ(nameLength[3], 23);
    EXPECT_EQ(tiny[0], 7);
    EXPECT_EQ(status[0], SQL_ROW_SUCCESS);
    EXPECT_EQ(status[3], SQL_ROW_SUCCESS_WITH_INFO);

    // The second block holds IDs 6–8. Row 6 fails its Tiny conversion, row 7's name is cut, and
    // row 8's Tiny is null. The diagnostics run from the row's 22003 to 01S01 at the end.
    ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS_WITH_INFO);
    EXPECT_EQ(fetched, 3u);
    EXPECT_EQ(ids[0], 6);
    EXPECT_EQ(status[0], SQL_ROW_ERROR);
    EXPECT_EQ(status[1], SQL_ROW_SUCCESS_WITH_INFO); // "  padded  " is cut
    EXPECT_EQ(tinyLength[2], SQL_NULL_DATA);
    EXPECT_EQ(status[3], SQL_ROW_NOROW);
    const auto states = diagnosticsOf(SQL_HANDLE_STMT, stmt).states;
    EXPECT_EQ(states.front(), "22003");
    EXPECT_EQ(states.back(), "01S01");
    EXPECT_EQ(SQLFetch(stmt), SQL_NO_DATA);
    EXPECT_EQ(fetched, 0u);
}

// Row-wise binding: the columns are bound at rows[0], and SQL_ATTR_ROW_BIND_TYPE = sizeof(Row)
// moves each address one struct further for every row of the block.
TEST_F(CursorTest, BlocksFillRowWiseStructures) {
    struct Row {
        SQLINTEGER id;
        SQLLEN idLength;
        SQL_TIMESTAMP_STRUCT stamp;
        SQLLEN stampLength;
        double amount;
        SQLLEN amountLength;
    };
    std::array<Row, 4> rows{};
    setStmt(SQL_ATTR_ROW_ARRAY_SIZE, rows.size());
    setStmt(SQL_ATTR_ROW_BIND_TYPE, sizeof(Row));
    ASSERT_EQ(run("select ID, Stamp, Amount from AllTypes order by ID"), SQL_SUCCESS);
    SQLBindCol(stmt, 1, SQL_C_SLONG, &rows[0].id, 0, &rows[0].idLength);
    SQLBindCol(stmt, 2, SQL_C_TYPE_TIMESTAMP, &rows[0].stamp, 0, &rows[0].stampLength);
    SQLBindCol(stmt, 3, SQL_C_DOUBLE, &rows[0].amount, 0, &rows[0].amountLength);
    ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS) << diagnosticsOf(SQL_HANDLE_STMT, stmt).text;
    EXPECT_EQ(rows[0].id, 1);
    EXPECT_EQ(rows[0].stamp.year, 2024);
    EXPECT_EQ(rows[0].stamp.second, 7);
    EXPECT_DOUBLE_EQ(rows[0].amount, 3.141592653589793);
    EXPECT_EQ(rows[1].id, 2);
    EXPECT_EQ(rows[1].stampLength, SQL_NULL_DATA);
    EXPECT_EQ(rows[3].id, 4);
    EXPECT_EQ(rows[3].stamp.year, 1900);
    EXPECT_DOUBLE_EQ(rows[3].amount, -2.5);
}

// The fixture's environment declares ODBC 2 behaviour through this override.
class Odbc2Cursor : public StatementOn {
    SQLINTEGER odbcVersion() const override { return SQL_OV_ODBC2; }
};

TEST_F(Odbc2Cursor, ExtendedFetchFillsItsRowsetAndStatuses) {
    setStmt(SQL_ATTR_CURSOR_TYPE, SQL_CURSOR_STATIC);
    // SQL_ROWSET_SIZE is ODBC 2's rowset size, the one SQLExtendedFetch uses.
    setStmt(SQL_ROWSET_SIZE, 3);
    ASSERT_EQ(run("select V from OneCol"), SQL_SUCCESS);
    std::array<std::array<char, 32>, 3> values{};
    std::array<SQLLEN, 3> lengths{};
    SQLBindCol(stmt, 1, SQL_C_CHAR, values.data(), 32, lengths.data());
    SQLULEN count = 0;
    std::array<SQLUSMALLINT, 3> status{};
    ASSERT_EQ(SQLExtendedFetch(stmt, SQL_FETCH_LAST, 0, &count, status.data()), SQL_SUCCESS)
        << diagnosticsOf(SQL_HANDLE_STMT, stmt).text;
    // OneCol has 4 rows, so LAST with rowsets of 3 gives rows 2–4, and NEXT after it finds
    // nothing. ABSOLUTE 3 gives rows 3 and 4, leaving the third slot SQL_ROW_NOROW.
    EXPECT_EQ(count, 3u);
    ASSERT_EQ(SQLExtendedFetch(stmt, SQL_FETCH_NEXT, 0, &count, status.data()), SQL_NO_DATA);
    ASSERT_EQ(SQLExtendedFetch(stmt, SQL_FETCH_ABSOLUTE, 3, &count, status.data()), SQL_SUCCESS);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(status[1], SQL_ROW_SUCCESS);
    EXPECT_EQ(status[2], SQL_ROW_NOROW);
}

// PDO_ODBC and PHP's odbc connect this way. A driver that cannot scroll gets
// unixODBC's cursor library, which reads no long column (SL009).
class CursorLibraryIfNeeded : public StatementOn {
    // SQL_ATTR_ODBC_CURSORS is set before connecting, because the driver manager decides about its
    // cursor library at connect time.
    void beforeConnect() override {
        SQLSetConnectAttr(dbc, SQL_ATTR_ODBC_CURSORS,
                          reinterpret_cast<SQLPOINTER>(SQL_CUR_USE_IF_NEEDED), 0);
    }
};

TEST_F(CursorLibraryIfNeeded, IsNotLoadedAndLongColumnsReadWhole) {
    SQLUINTEGER attributes = 0;
    // The driver reports absolute scrolling on static cursors, so no library is needed to scroll.
    SQLGetInfo(dbc, SQL_STATIC_CURSOR_ATTRIBUTES1, &attributes, sizeof attributes, nullptr);
    EXPECT_NE(attributes & SQL_CA1_ABSOLUTE, 0u);
    ASSERT_EQ(run("select Notes, Blob, Name from AllTypes order by ID"), SQL_SUCCESS);
    ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);
    EXPECT_EQ(text(1), "Short note");
    // The binary column comes back as text in hexadecimal.
    EXPECT_EQ(text(2), "00017F80FF");
    EXPECT_EQ(text(3), "Alice");
}

} // namespace
} // namespace kelvara::test
