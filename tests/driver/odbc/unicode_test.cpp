// The W entry points as a Unicode client calls them through the driver
// manager: statement text, names and messages in UTF-16 whatever the
// process's locale, lengths counted as ODBC counts them (characters for
// SQLWCHAR arguments, bytes for SQLPOINTER ones), truncation between
// characters; and the ANSI entry points cutting UTF-8 between characters.
#include "statement_fixture.hpp"

#include <cstring>
#include <string>

namespace kelvara::test {
namespace {

// Runs the Access driver's W entry points with UTF-16 text and its ANSI entry points with UTF-8
// text, then checks returned text, the unit each length is counted in, and where a too-small
// buffer is cut. The helpers wide and fromWide reinterpret between char16_t strings and SQLWCHAR
// buffers, which is valid only because of this size check. WideEntryPoints connects with
// SQLDriverConnectW in SetUp, and each wide test then uses the env, dbc and stmt handles it
// inherits. The piece tests re-run their query for each buffer size and join every SQLGetData
// piece until SQL_NO_DATA.
static_assert(sizeof(SQLWCHAR) == sizeof(char16_t));

// Const is cast away because the W functions take non-const SQLWCHAR pointers. The pointer lives
// only as long as text, so callers pass it within the same call.
SQLWCHAR* wide(const std::u16string& text) {
    return reinterpret_cast<SQLWCHAR*>(const_cast<char16_t*>(text.c_str()));
}

// Reads up to the first zero unit, so the buffer must hold a terminator; most tests
// zero-initialize their buffers for this.
std::u16string fromWide(const SQLWCHAR* text) {
    return std::u16string(reinterpret_cast<const char16_t*>(text));
}

// A statement on fixtures.accdb, connected with SQLDriverConnectW as a
// Unicode client connects.
class WideEntryPoints : public StatementOn {
protected:
    // The order matters: the ODBC version is set on the environment before the connection handle
    // is allocated, and the statement is allocated only after the connect succeeds.
    void SetUp() override {
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env), SQL_SUCCESS);
        SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc), SQL_SUCCESS);
        const std::string path = fixture("fixtures.accdb");
        // Each byte of path widens to one UTF-16 unit, so the text names the file only when the
        // path is ASCII.
        const std::u16string text =
            u"DRIVER={Microsoft Access Driver (*.mdb, *.accdb)};DBQ=" +
            std::u16string(path.begin(), path.end());
        SQLWCHAR completed[512] = {};
        SQLSMALLINT completedLength = 0;
        // Both the buffer size of 512 and completedLength are counted in characters for this
        // SQLWCHAR argument.
        ASSERT_TRUE(SQL_SUCCEEDED(SQLDriverConnectW(dbc, nullptr, wide(text), SQL_NTS, completed,
                                                    512, &completedLength,
                                                    SQL_DRIVER_NOPROMPT)))
            << diagnosticsOf(SQL_HANDLE_DBC, dbc).text;
        EXPECT_EQ(static_cast<std::size_t>(completedLength), fromWide(completed).size());
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt), SQL_SUCCESS);
    }
    SQLRETURN runWide(const std::u16string& text) {
        return SQLExecDirectW(stmt, wide(text), SQL_NTS);
    }
};

TEST_F(WideEntryPoints, StatementTextNamesAndValuesAreUtf16) {
    // The alias and value mix two-unit emoji with one-unit Latin and CJK characters, so unit
    // counts differ from character and byte counts.
    ASSERT_EQ(runWide(u"select top 1 'Grüße 日本 😀' as [日本😀] from AllTypes"), SQL_SUCCESS)
        << diagnosticsOf(SQL_HANDLE_STMT, stmt).text;
    SQLWCHAR name[32] = {};
    SQLSMALLINT nameLength = 0;
    ASSERT_EQ(SQLDescribeColW(stmt, 1, name, 32, &nameLength, nullptr, nullptr, nullptr, nullptr),
              SQL_SUCCESS);
    EXPECT_EQ(fromWide(name), u"日本😀");
    EXPECT_EQ(nameLength, 4); // characters: the emoji is a surrogate pair
    SQLWCHAR label[32] = {};
    SQLSMALLINT labelBytes = 0;
    // sizeof label is 64 bytes, because SQLColAttributeW takes an SQLPOINTER. The label is 4
    // units, so labelBytes is 4 × 2 = 8.
    ASSERT_EQ(SQLColAttributeW(stmt, 1, SQL_DESC_LABEL, label, sizeof label, &labelBytes, nullptr),
              SQL_SUCCESS);
    EXPECT_EQ(fromWide(label), u"日本😀");
    EXPECT_EQ(labelBytes, 8); // an SQLPOINTER's length is in bytes
    ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);
    SQLWCHAR value[32] = {};
    SQLLEN indicator = 0;
    // The buffer length of SQLGetData is in bytes here: 32 units give 64.
    ASSERT_EQ(SQLGetData(stmt, 1, SQL_C_WCHAR, value, sizeof value, &indicator), SQL_SUCCESS);
    EXPECT_EQ(fromWide(value), u"Grüße 日本 😀");
}

// The name [日本😀x] is 5 units: 日, 本, a high and a low surrogate, and x. Room 4 leaves 3 units for
// text, but 日本 plus a high surrogate would split the emoji, so only 日本 is kept. Room 5 fits 日本😀,
// room 3 fits 日本, and room 1 fits only the null.
TEST_F(WideEntryPoints, ACutNeverSplitsASurrogatePair) {
    ASSERT_EQ(runWide(u"select top 1 1 as [日本😀x] from AllTypes"), SQL_SUCCESS);
    struct Case {
        SQLSMALLINT room; // characters, with the null
        std::u16string kept;
    };
    for (const Case& c : {Case{4, u"日本"}, Case{5, u"日本😀"}, Case{3, u"日本"}, Case{1, u""}}) {
        SQLWCHAR name[8];
        // The '#' fill exposes any unit written past the cut.
        std::fill(std::begin(name), std::end(name), SQLWCHAR{'#'});
        SQLSMALLINT nameLength = 0;
        EXPECT_EQ(SQLDescribeColW(stmt, 1, name, c.room, &nameLength, nullptr, nullptr, nullptr,
                                  nullptr),
                  SQL_SUCCESS_WITH_INFO);
        EXPECT_EQ(firstState(), "01004");
        EXPECT_EQ(fromWide(name), c.kept) << "room " << c.room;
        // The reported length is always the full 5 units, whatever the room.
        EXPECT_EQ(nameLength, 5);
    }
}

TEST_F(WideEntryPoints, MessagesAreUtf16AndCountedInCharacters) {
    // The table name contains an emoji, so the message must carry a surrogate pair; 42S02 is the
    // ODBC state for a table not found.
    ASSERT_EQ(runWide(u"select * from [Nichtda 😀]"), SQL_ERROR);
    SQLWCHAR state[6] = {};
    SQLWCHAR message[512] = {};
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    ASSERT_EQ(SQLGetDiagRecW(SQL_HANDLE_STMT, stmt, 1, state, &native, message, 512, &length),
              SQL_SUCCESS);
    EXPECT_EQ(fromWide(state), u"42S02");
    const std::u16string text = fromWide(message);
    EXPECT_NE(text.find(u"'Nichtda 😀'"), std::u16string::npos);
    // SQLGetDiagRecW counts the message in characters, which equals the UTF-16 unit count.
    EXPECT_EQ(static_cast<std::size_t>(length), text.size());
    SQLWCHAR field[512] = {};
    SQLSMALLINT fieldBytes = 0;
    ASSERT_EQ(SQLGetDiagFieldW(SQL_HANDLE_STMT, stmt, 1, SQL_DIAG_MESSAGE_TEXT, field,
                               sizeof field, &fieldBytes),
              SQL_SUCCESS);
    EXPECT_EQ(fromWide(field), text);
    // SQLGetDiagFieldW takes an SQLPOINTER, so the same message is reported in bytes, at two per
    // unit.
    EXPECT_EQ(static_cast<std::size_t>(fieldBytes), 2 * text.size());
}

TEST_F(WideEntryPoints, InfoAndAttributesCountBytes) {
    SQLWCHAR name[16] = {};
    SQLSMALLINT nameBytes = 0;
    ASSERT_EQ(SQLGetInfoW(dbc, SQL_DBMS_NAME, name, sizeof name, &nameBytes), SQL_SUCCESS);
    EXPECT_EQ(fromWide(name), u"ACCESS");
    // "ACCESS" is 6 units, so 12 bytes.
    EXPECT_EQ(nameBytes, 12);
    // Five bytes hold two characters and the null.
    ASSERT_EQ(SQLGetInfoW(dbc, SQL_DBMS_NAME, name, 6, &nameBytes), SQL_SUCCESS_WITH_INFO);
    // 6 bytes are 3 units: two for "AC" and one for the null. The result is truncated, hence
    // SQL_SUCCESS_WITH_INFO.
    EXPECT_EQ(fromWide(name), u"AC");
    SQLWCHAR catalog[512] = {};
    SQLINTEGER catalogBytes = 0;
    ASSERT_EQ(SQLGetConnectAttrW(dbc, SQL_ATTR_CURRENT_CATALOG, catalog, sizeof catalog,
                                 &catalogBytes),
              SQL_SUCCESS);
    EXPECT_EQ(static_cast<std::size_t>(catalogBytes), 2 * fromWide(catalog).size());
    SQLWCHAR native[64] = {};
    SQLINTEGER nativeLength = 0;
    // SQLNativeSqlW counts characters. "select 'é😀'" is 12 units, with the emoji as two, so
    // nativeLength is 12.
    ASSERT_EQ(SQLNativeSqlW(dbc, wide(u"select 'é😀'"), SQL_NTS, native, 64, &nativeLength),
              SQL_SUCCESS);
    EXPECT_EQ(fromWide(native), u"select 'é😀'");
    EXPECT_EQ(nativeLength, 12);
}

TEST_F(WideEntryPoints, CatalogFunctionsTakeUtf16Names) {
    // The pattern is lower-case ü, but the expected match starts with Ü. Column 3 of the SQLTables
    // result is TABLE_NAME.
    ASSERT_EQ(SQLTablesW(stmt, nullptr, 0, nullptr, 0, wide(u"ünï%"), SQL_NTS, nullptr, 0),
              SQL_SUCCESS);
    ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);
    SQLWCHAR table[64] = {};
    SQLLEN indicator = 0;
    ASSERT_EQ(SQLGetData(stmt, 3, SQL_C_WCHAR, table, sizeof table, &indicator), SQL_SUCCESS);
    EXPECT_EQ(fromWide(table), u"Ünïcode Täble");
    // The cursor is closed so that the same statement can run the next catalog function.
    SQLCloseCursor(stmt);
    // 13 is the name's length in characters, not in UTF-8 bytes.
    ASSERT_EQ(SQLColumnsW(stmt, nullptr, 0, nullptr, 0, wide(u"Ünïcode Täble"), 13, nullptr, 0),
              SQL_SUCCESS);
    EXPECT_FALSE(readAll().empty());
    ASSERT_EQ(SQLPrimaryKeysW(stmt, nullptr, 0, nullptr, 0, wide(u"People"), SQL_NTS),
              SQL_SUCCESS);
    EXPECT_EQ(readAll().size(), 1u);
}

TEST_F(WideEntryPoints, CursorNames) {
    SQLWCHAR name[32] = {};
    SQLSMALLINT length = 0;
    // A statement that has no name set gets a generated one beginning with SQL_CUR.
    ASSERT_EQ(SQLGetCursorNameW(stmt, name, 32, &length), SQL_SUCCESS);
    EXPECT_EQ(fromWide(name).rfind(u"SQL_CUR", 0), 0u);
    ASSERT_EQ(SQLSetCursorNameW(stmt, wide(u"Läufer😀"), SQL_NTS), SQL_SUCCESS);
    ASSERT_EQ(SQLGetCursorNameW(stmt, name, 32, &length), SQL_SUCCESS);
    EXPECT_EQ(fromWide(name), u"Läufer😀");
    // Läufer is 6 units and the emoji is 2, which gives 8.
    EXPECT_EQ(length, 8);
    SQLHSTMT other = SQL_NULL_HSTMT;
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &other), SQL_SUCCESS);
    // A second statement on the same connection may not reuse a name that is already in use, which
    // gives 3C000. Names beginning with SQL_CUR are reserved, which gives 34000.
    EXPECT_EQ(SQLSetCursorNameW(other, wide(u"Läufer😀"), SQL_NTS), SQL_ERROR);
    EXPECT_EQ(diagnosticsOf(SQL_HANDLE_STMT, other).states.at(0), "3C000");
    EXPECT_EQ(SQLSetCursorNameW(other, wide(u"SQL_CUR1"), SQL_NTS), SQL_ERROR);
    EXPECT_EQ(diagnosticsOf(SQL_HANDLE_STMT, other).states.at(0), "34000");
    SQLFreeHandle(SQL_HANDLE_STMT, other);
}

// Uses its own local handles, freed in the reverse of allocation order. The first call, with only
// DRIVER, must answer SQL_NEED_DATA and list the DBQ attribute it still needs. The second call
// supplies DBQ and completes the connection.
TEST(BrowseConnect, AsksForTheFileThenConnects) {
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env), SQL_SUCCESS);
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc), SQL_SUCCESS);
    SQLWCHAR out[256] = {};
    SQLSMALLINT outLength = 0;
    const std::u16string driver = u"DRIVER={Microsoft Access Driver (*.mdb, *.accdb)}";
    ASSERT_EQ(SQLBrowseConnectW(dbc, wide(driver), SQL_NTS, out, 256, &outLength), SQL_NEED_DATA);
    EXPECT_EQ(fromWide(out).rfind(u"DBQ:", 0), 0u);
    const std::string path = fixture("fixtures.mdb");
    const std::u16string withFile = driver + u";DBQ=" + std::u16string(path.begin(), path.end());
    ASSERT_EQ(SQLBrowseConnectW(dbc, wide(withFile), SQL_NTS, out, 256, &outLength), SQL_SUCCESS)
        << diagnosticsOf(SQL_HANDLE_DBC, dbc).text;
    EXPECT_NE(fromWide(out).find(u"DBQ="), std::u16string::npos);
    SQLDisconnect(dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
}
// A value read with SQLGetData in pieces: every piece is whole text (no
// surrogate pair or UTF-8 sequence split between two pieces), and the
// pieces together are the value.
TEST_F(WideEntryPoints, PiecesOfAValueAreWholeCharacters) {
    // The value is 10 units: a, 😀, b, 日, 😀, 😀, c, with each emoji taking two. With room 6 (2 text
    // units), the expected pieces are a, 😀, b日, 😀, 😀, c.
    const std::u16string value = u"a😀b日😀😀c";
    // Rooms for two, three and four UTF-16 units with the null.
    for (const SQLLEN roomBytes : {SQLLEN{6}, SQLLEN{8}, SQLLEN{10}}) {
        // The query is executed again on each pass, because the previous pass consumed the column.
        ASSERT_EQ(runWide(u"select top 1 '" + value + u"' from AllTypes"), SQL_SUCCESS);
        ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);
        std::u16string joined;
        // 5 units are 10 bytes, enough for the largest room.
        SQLWCHAR piece[5];
        SQLLEN indicator = 0;
        SQLRETURN rc;
        while (SQL_SUCCEEDED(rc = SQLGetData(stmt, 1, SQL_C_WCHAR, piece, roomBytes, &indicator))) {
            const std::u16string got = fromWide(piece);
            ASSERT_FALSE(got.empty()) << "room " << roomBytes;
            // A last unit in 0xD800–0xDBFF is a high surrogate whose low half went to the next
            // piece.
            EXPECT_FALSE(got.back() >= 0xD800 && got.back() < 0xDC00) << "room " << roomBytes;
            joined += got;
        }
        EXPECT_EQ(rc, SQL_NO_DATA);
        EXPECT_EQ(joined, value) << "room " << roomBytes;
        // Closing the cursor lets the next runWide execute on the same statement.
        SQLFreeStmt(stmt, SQL_CLOSE);
    }
}

// The ANSI entry points give UTF-8 as it is and cut it between characters.
class NarrowEntryPoints : public StatementOn {
protected:
    // Points the fixture's connection at fixtures.accdb.
    std::string databasePath() const override { return fixture("fixtures.accdb"); }
};

TEST_F(NarrowEntryPoints, ACutNeverSplitsAUtf8Sequence) {
    // The alias is 10 UTF-8 bytes: 日 and 本 take 3 each and 😀 takes 4.
    ASSERT_EQ(run("select top 1 1 as [日本😀] from AllTypes"), SQL_SUCCESS);
    struct Case {
        SQLSMALLINT room; // bytes, with the null
        std::string kept;
    };
    // Room 4 leaves 3 bytes, enough for 日. Room 6 leaves 5 bytes, still short of 本. Room 7 fits
    // 日本. Room 10 leaves 9 bytes, one short of the emoji.
    for (const Case& c : {Case{4, "日"}, Case{6, "日"}, Case{7, "日本"}, Case{10, "日本"}}) {
        char name[16];
        std::memset(name, '#', sizeof name);
        SQLSMALLINT nameLength = 0;
        EXPECT_EQ(SQLDescribeCol(stmt, 1, reinterpret_cast<SQLCHAR*>(name), c.room, &nameLength,
                                 nullptr, nullptr, nullptr, nullptr),
                  SQL_SUCCESS_WITH_INFO);
        EXPECT_EQ(std::string(name), c.kept) << "room " << c.room;
        // The reported length is always the full 10 bytes.
        EXPECT_EQ(nameLength, 10);
    }
}

TEST_F(NarrowEntryPoints, PiecesOfAValueAreWholeCharacters) {
    // 16 bytes: a 1, é 2, 😀 4, b 1, 日 3, 😀 4, c 1.
    const std::string value = "aé😀b日😀c";
    // The last UTF-8 sequence of a piece is complete.
    const auto endsWhole = [](const std::string& text) {
        // Steps back over continuation bytes (10xxxxxx) to the lead byte of the last sequence.
        // Text made only of continuation bytes returns false.
        std::size_t lead = text.size();
        while (lead > 0 && (static_cast<unsigned char>(text[lead - 1]) & 0xC0) == 0x80)
            --lead;
        if (lead == 0)
            return false;
        const auto first = static_cast<unsigned char>(text[lead - 1]);
        // The sequence length comes from the lead byte. For "a\xC3", the lead is 0xC3, which needs
        // 2 bytes, but only 1 is present, so the result is false.
        const std::size_t length = first < 0x80 ? 1 : first < 0xE0 ? 2 : first < 0xF0 ? 3 : 4;
        return text.size() - (lead - 1) == length;
    };
    // Rooms for four to six bytes with the null: each holds any one character.
    for (const SQLLEN room : {SQLLEN{5}, SQLLEN{6}, SQLLEN{7}}) {
        ASSERT_EQ(run("select top 1 '" + value + "' from AllTypes"), SQL_SUCCESS);
        ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);
        std::string joined;
        // 8 bytes cover the largest room of 7.
        char piece[8];
        SQLLEN indicator = 0;
        SQLRETURN rc;
        while (SQL_SUCCEEDED(rc = SQLGetData(stmt, 1, SQL_C_CHAR, piece, room, &indicator))) {
            const std::string got(piece);
            ASSERT_FALSE(got.empty()) << "room " << room;
            EXPECT_TRUE(endsWhole(got)) << "room " << room;
            joined += got;
        }
        EXPECT_EQ(rc, SQL_NO_DATA);
        EXPECT_EQ(joined, value) << "room " << room;
        SQLFreeStmt(stmt, SQL_CLOSE);
    }
}

} // namespace
} // namespace kelvara::test
