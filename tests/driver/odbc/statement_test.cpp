// Statements through the driver manager: column descriptions, reading in
// pieces, conditions and sort orders on every type, and the errors.
#include "platform/database/statement_text.hpp"
#include "statement_fixture.hpp"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <map>
#include <vector>

namespace kelvara::test {
namespace {

// A statement handle on a fresh ODBC 3 connection to fixtures.mdb.
class Odbc3Statement : public StatementOn {
protected:
    // Positions on the row of AllTypes with the given ID.
    void onRow(int id, const std::string& columns) {
        // The text goes to SQLExecDirect on the fixture's one handle, so a cursor still open from
        // an earlier call makes it fail with 24000. Tests that position on a second row close the
        // cursor with SQLCloseCursor first.
        ASSERT_EQ(run("select " + columns + " from AllTypes where ID = " + std::to_string(id)),
                  SQL_SUCCESS)
            << diagnosticsOf(SQL_HANDLE_STMT, stmt).text;
        // One fetch only: the cursor stays on that row for the SQLGetData calls that follow. An ID
        // with no row gives SQL_NO_DATA and fails here.
        ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);
    }
    // Stricter than the base: a missing diagnostic fails the test here.
    std::string firstState() { return diagnosticsOf(SQL_HANDLE_STMT, stmt).states.at(0); }
};

// One expected SQLDescribeCol answer for a column: its name, SQL type code, column size and
// decimal digits.
struct Described {
    const char* column;
    SQLSMALLINT type;
    SQLULEN size;
    SQLSMALLINT digits;
};

// Column i + 1 of "select *" is compared with expected[i], so the array must list the columns in
// the table's order.
TEST_F(Odbc3Statement, ColumnsAreDescribedAsAccessDescribesThem) {
    const Described expected[] = {
        {"ID", SQL_INTEGER, 10, 0},
        {"Name", SQL_VARCHAR, 50, 0},
        {"Notes", SQL_LONGVARCHAR, 1073741823, 0},
        {"Tiny", SQL_SMALLINT, 3, 0}, // Byte: 0 to 255 do not fit TINYINT's signed byte
        {"Small", SQL_SMALLINT, 5, 0},
        {"Big", SQL_INTEGER, 10, 0},
        {"Ratio", SQL_REAL, 7, 0},
        {"Amount", SQL_DOUBLE, 15, 0},
        {"Price", SQL_NUMERIC, 19, 4},
        {"Exact", SQL_NUMERIC, 18, 4},
        {"Stamp", SQL_TYPE_TIMESTAMP, 19, 0},
        {"Flag", SQL_BIT, 1, 0},
        {"Blob", SQL_LONGVARBINARY, 1073741823, 0},
        {"Guid", SQL_GUID, 36, 0},
    };
    ASSERT_EQ(run("select * from AllTypes"), SQL_SUCCESS);
    SQLSMALLINT count = 0;
    SQLNumResultCols(stmt, &count);
    // The result must have exactly as many columns as the array has entries, 14, before any entry
    // is checked.
    ASSERT_EQ(count, static_cast<SQLSMALLINT>(std::size(expected)));
    for (SQLUSMALLINT i = 0; i < std::size(expected); ++i) {
        // Names the column in every failure message from this iteration.
        SCOPED_TRACE(expected[i].column);
        char name[64] = {};
        // digits and nullable start at -1 rather than 0, so a driver that never writes them fails
        // the digits check wherever 0 is expected.
        SQLSMALLINT nameLength = 0, type = 0, digits = -1, nullable = -1;
        SQLULEN size = 0;
        ASSERT_EQ(SQLDescribeCol(stmt, static_cast<SQLUSMALLINT>(i + 1),
                                 reinterpret_cast<SQLCHAR*>(name), sizeof name, &nameLength, &type,
                                 &size, &digits, &nullable),
                  SQL_SUCCESS);
        EXPECT_STREQ(name, expected[i].column);
        EXPECT_EQ(type, expected[i].type);
        EXPECT_EQ(size, expected[i].size);
        EXPECT_EQ(digits, expected[i].digits);
        SQLLEN concise = 0;
        // The numeric attribute comes back through the last pointer, so the character buffer is
        // null with length 0. The concise type must equal the type SQLDescribeCol gave.
        SQLColAttribute(stmt, static_cast<SQLUSMALLINT>(i + 1), SQL_DESC_CONCISE_TYPE, nullptr, 0,
                        nullptr, &concise);
        EXPECT_EQ(concise, expected[i].type);
    }
}

// The same Stamp column that an ODBC 3 handle sees as SQL_TYPE_TIMESTAMP (93) must reach this
// client as SQL_TIMESTAMP (11), the older code, with the same size of 19.
TEST(Odbc2Types, DatesAreDescribedWithTheOdbc2TypeCode) {
    ExportClient client;
    client.open(connectionText(fixture("fixtures.mdb")));
    client.query("select Stamp from AllTypes");
    EXPECT_EQ(client.columns().at(0).sqlType, SQL_TIMESTAMP);
    EXPECT_EQ(client.columns().at(0).size, 19u);
}

// A 5-byte buffer takes 4 characters plus the terminator. "Short note" has 10 characters, so it
// comes as "Shor" with indicator 10, "t no" with 6 and "te" with 2; each indicator is the length
// still unread before that call.
TEST_F(Odbc3Statement, TextIsReadInPiecesWith01004AndTheRemainingLength) {
    onRow(1, "Notes");
    char buffer[5];
    SQLLEN indicator = 0;
    std::string whole;
    std::vector<SQLLEN> indicators;
    SQLRETURN rc;
    // SQL_NO_DATA marks the call after the last piece; anything else must be a success.
    while ((rc = SQLGetData(stmt, 1, SQL_C_CHAR, buffer, sizeof buffer, &indicator)) !=
           SQL_NO_DATA) {
        ASSERT_TRUE(SQL_SUCCEEDED(rc));
        // Only cut pieces return SQL_SUCCESS_WITH_INFO and carry 01004; the last piece returns
        // SQL_SUCCESS.
        if (rc == SQL_SUCCESS_WITH_INFO) {
            EXPECT_EQ(firstState(), "01004");
        }
        indicators.push_back(indicator);
        // Every piece is null-terminated, so appending the buffer as a C string adds exactly that
        // piece.
        whole += buffer;
    }
    EXPECT_EQ(whole, "Short note");
    EXPECT_EQ(indicators, (std::vector<SQLLEN>{10, 6, 2}));
}

// A 4-byte buffer gives 3 characters per call. Amount's 17 characters take six calls, and Stamp,
// Guid and Price are cut the same way.
TEST_F(Odbc3Statement, EveryTypeCanBeReadInPieces) {
    onRow(1, "Amount, Stamp, Guid, Price");
    const char* expected[] = {"3.141592653589793", "2024-02-29 13:45:07",
                              "3F2504E0-4F89-11D3-9A0C-0305E82C3301", "1234.5678"};
    for (SQLUSMALLINT column = 1; column <= 4; ++column) {
        char buffer[4];
        SQLLEN indicator = 0;
        std::string whole;
        SQLRETURN rc;
        int calls = 0;
        while ((rc = SQLGetData(stmt, column, SQL_C_CHAR, buffer, sizeof buffer, &indicator)) !=
               SQL_NO_DATA) {
            ASSERT_TRUE(SQL_SUCCEEDED(rc));
            // Only the first call's indicator is checked: it must be the whole form's length, here
            // 17 for Amount.
            if (calls++ == 0) {
                EXPECT_EQ(indicator, static_cast<SQLLEN>(std::strlen(expected[column - 1])));
            }
            whole += buffer;
        }
        EXPECT_EQ(whole, expected[column - 1]);
    }
}

// A text value read as SQL_C_CHAR or SQL_C_WCHAR goes from the row straight
// into the buffer when it fits and through the decoded value otherwise: both
// must give the same characters, lengths and pieces. The reference is read
// with a static cursor, whose kept rows always go through the decoded value.
class TextIntoTheBuffer : public StatementOn, public ::testing::WithParamInterface<const char*> {
protected:
    // The parameter picks the file, so each case runs once on fixtures.mdb and once on
    // fixtures.accdb.
    std::string databasePath() const override { return fixture(GetParam()); }

    // The bytes of one piece: up to its terminating null character.
    static std::string pieceOf(const std::vector<char>& buffer, std::size_t unit) {
        // n advances one code unit at a time and stops at the first unit that is all zero bytes.
        // For unit 2 that is two zero bytes at an even offset: "A\0B\0\0\0" gives the 4 bytes
        // "A\0B\0". With no terminator in the buffer, the whole buffer is taken.
        std::size_t n = 0;
        // n + unit <= size keeps the check from reading past the end of the buffer.
        while (n + unit <= buffer.size() &&
               !(buffer[n] == 0 && (unit == 1 || buffer[n + 1] == 0)))
            n += unit;
        return std::string(buffer.data(), n);
    }

    // Every value of the one column `sql` reads as `cType`, each read with
    // the buffer size (bytes) `bufferFor` gives for its row (from 0), the
    // pieces joined; "<null>" for Null.
    template <class BufferFor>
    std::vector<std::string> readColumn(const std::string& sql, SQLSMALLINT cType,
                                        BufferFor&& bufferFor) {
        // A code unit is 2 bytes for SQL_C_WCHAR and 1 for SQL_C_CHAR. Wide values stay as raw
        // UTF-16 bytes in the joined string, so its size is in bytes, the unit the indicator uses.
        const std::size_t unit = cType == SQL_C_WCHAR ? 2 : 1;
        std::vector<std::string> values;
        // EXPECT rather than ASSERT, since gtest's ASSERT macros need a function returning void.
        EXPECT_EQ(run(sql), SQL_SUCCESS) << diagnosticsOf(SQL_HANDLE_STMT, stmt).text;
        // Stops at SQL_NO_DATA and also at SQL_SUCCESS_WITH_INFO or an error.
        while (SQLFetch(stmt) == SQL_SUCCESS) {
            // The row index (from 0) is how many values have been read so far. The buffer starts
            // as 'x' bytes, so a terminator the driver fails to write is not found by chance.
            std::vector<char> buffer(static_cast<std::size_t>(bufferFor(values.size())), 'x');
            SQLLEN indicator = 0, first = 0;
            std::string whole;
            SQLRETURN rc;
            for (int call = 0; (rc = SQLGetData(stmt, 1, cType, buffer.data(),
                                                static_cast<SQLLEN>(buffer.size()), &indicator)) !=
                               SQL_NO_DATA;
                 ++call) {
                EXPECT_TRUE(SQL_SUCCEEDED(rc)) << diagnosticsOf(SQL_HANDLE_STMT, stmt).text;
                // A failed call or NULL makes the row's value "<null>" and ends its reads.
                if (!SQL_SUCCEEDED(rc) || indicator == SQL_NULL_DATA) {
                    whole = "<null>";
                    break;
                }
                // The first indicator is the byte length of the whole value; later ones shrink as
                // pieces are read.
                if (call == 0)
                    first = indicator;
                whole += pieceOf(buffer, unit);
            }
            if (whole != "<null>") {
                // That first length must equal the bytes the pieces add up to.
                EXPECT_EQ(first, static_cast<SQLLEN>(whole.size())) << whole;
            }
            values.push_back(whole);
        }
        // Closes the cursor so the next readColumn can execute on the same handle.
        SQLCloseCursor(stmt);
        return values;
    }
};

TEST_P(TextIntoTheBuffer, GivesWhatTheDecodedValueGivesForEveryBufferSize) {
    const std::pair<const char*, const char*> columns[] = {
        {"AllTypes", "Name"}, {"People", "FirstName"}, {"People", "City"}, {"[Ünïcode Täble]", "V"}};
    // Every column is read both ways, and each way is compared only with a reference read the same
    // way.
    for (const SQLSMALLINT cType : {SQLSMALLINT{SQL_C_CHAR}, SQLSMALLINT{SQL_C_WCHAR}}) {
        const std::size_t unit = cType == SQL_C_WCHAR ? 2 : 1;
        for (const auto& [table, column] : columns) {
            const std::string sql = std::string("select [") + column + "] from " + table;
            SCOPED_TRACE(sql + (unit == 2 ? " as SQL_C_WCHAR" : " as SQL_C_CHAR"));
            // 1024 bytes holds every whole value of these columns, so each comes in a single call.
            auto large = [](std::size_t) { return std::size_t{1024}; };
            // The reference is read with a static cursor. The handle goes back to forward-only
            // before the reads that are compared with it.
            setStmt(SQL_ATTR_CURSOR_TYPE, SQL_CURSOR_STATIC);
            const std::vector<std::string> expected = readColumn(sql, cType, large);
            setStmt(SQL_ATTR_CURSOR_TYPE, SQL_CURSOR_FORWARD_ONLY);
            // The buffer sizes below are computed from the reference lengths, so there must be
            // rows.
            ASSERT_FALSE(expected.empty());
            // Byte length of a row's reference value: for "Alice" that is 5 as SQL_C_CHAR and 10
            // as SQL_C_WCHAR.
            auto lengthOf = [&](std::size_t row) { return expected.at(row).size(); };
            EXPECT_EQ(readColumn(sql, cType, large), expected);
            // Exactly the value plus a terminator: 6 bytes for "Alice" narrow and 12 wide, so each
            // value just fits in one call.
            EXPECT_EQ(readColumn(sql, cType, [&](std::size_t row) { return lengthOf(row) + unit; }),
                      expected);
            // At least five code units. A value of 5 or more units gets a buffer as long as its
            // bytes, with no room for the terminator, so it comes in two pieces: "Alice" narrow as
            // "Alic" then "e".
            EXPECT_EQ(readColumn(sql, cType,
                                 [&](std::size_t row) {
                                     return std::max<std::size_t>(lengthOf(row), 5 * unit);
                                 }),
                      expected);
            // As SQL_C_CHAR this cuts values of 10 bytes or more: a 20-byte value gets 15 bytes
            // and comes as 14 then 6. As SQL_C_WCHAR it works out to the length plus 10 bytes, so
            // every value fits.
            EXPECT_EQ(readColumn(sql, cType,
                                 [&](std::size_t row) { return (lengthOf(row) / 2 + 5) * unit; }),
                      expected);
        }
    }
}

// Numbers, dates and GUIDs are written into a large buffer where they are
// formatted: the same characters, as SQL_C_CHAR and as SQL_C_WCHAR.
TEST_F(Odbc3Statement, ShortFormsWrittenInPlaceAreTheFormsInPieces) {
    // Four columns from the pieces test plus ID, each read whole, first as narrow text and then as
    // wide.
    onRow(1, "Amount, Stamp, Guid, Price, ID");
    const char* expected[] = {"3.141592653589793", "2024-02-29 13:45:07",
                              "3F2504E0-4F89-11D3-9A0C-0305E82C3301", "1234.5678", "1"};
    for (SQLUSMALLINT column = 1; column <= 5; ++column) {
        char narrow[200];
        // Filling with 'x' shows that the terminator is really written after the form.
        std::memset(narrow, 'x', sizeof narrow);
        SQLLEN indicator = 0;
        ASSERT_EQ(SQLGetData(stmt, column, SQL_C_CHAR, narrow, sizeof narrow, &indicator), SQL_SUCCESS);
        EXPECT_STREQ(narrow, expected[column - 1]);
        EXPECT_EQ(indicator, static_cast<SQLLEN>(std::strlen(expected[column - 1])));
        SQLWCHAR wide[200];
        std::memset(wide, 'x', sizeof wide);
        ASSERT_EQ(SQLGetData(stmt, column, SQL_C_WCHAR, wide, sizeof wide, &indicator), SQL_SUCCESS);
        std::string back;
        // Each UTF-16 unit is narrowed to one char. This is enough because every expected form
        // here is ASCII.
        for (const SQLWCHAR* c = wide; *c != 0; ++c)
            back += static_cast<char>(*c);
        EXPECT_EQ(back, expected[column - 1]);
        // The wide indicator counts bytes: twice the characters, so "1" gives 2.
        EXPECT_EQ(indicator, static_cast<SQLLEN>(2 * std::strlen(expected[column - 1])));
    }
    // A buffer of just the form's size, as clients size one from the
    // column's size, and one a character short.
    SQLCloseCursor(stmt);
    // Each of the five columns appears twice: reads 1 to 5 use a buffer that just fits, and reads
    // 6 to 10 use one a character short.
    onRow(1, "Amount, Stamp, Guid, Price, ID, Amount, Stamp, Guid, Price, ID");
    for (SQLUSMALLINT column = 1; column <= 10; ++column) {
        // Maps columns 6 to 10 back onto the same five forms.
        const std::string form = expected[(column - 1) % 5];
        const bool exact = column <= 5;
        // Exact: the form plus its terminator. Short: only the form's length, so the last
        // character gives way to the terminator. "1" becomes "" with SQL_SUCCESS_WITH_INFO.
        std::vector<char> buffer(form.size() + (exact ? 1 : 0), 'x');
        SQLLEN indicator = 0;
        EXPECT_EQ(SQLGetData(stmt, column, SQL_C_CHAR, buffer.data(),
                             static_cast<SQLLEN>(buffer.size()), &indicator),
                  exact ? SQL_SUCCESS : SQL_SUCCESS_WITH_INFO);
        EXPECT_EQ(std::string(buffer.data()), exact ? form : form.substr(0, form.size() - 1));
        // Both ways the indicator is the full form's length, not what was written.
        EXPECT_EQ(indicator, static_cast<SQLLEN>(form.size()));
    }
}

// Runs every TextIntoTheBuffer case against both file formats.
INSTANTIATE_TEST_SUITE_P(BothFormats, TextIntoTheBuffer,
                         ::testing::Values("fixtures.mdb", "fixtures.accdb"));

TEST_F(Odbc3Statement, BinaryDataComesAsStoredBytesOrAsHexText) {
    // The same Blob twice, so column 2 can be read fresh after column 1 is used up.
    onRow(1, "Blob, Blob");
    unsigned char bytes[2];
    SQLLEN indicator = 0;
    // Binary pieces have no terminator, so each call fills both bytes. The 5 stored bytes come as
    // 2, 2 and 1, with indicators 5, 3 and 1.
    ASSERT_EQ(SQLGetData(stmt, 1, SQL_C_BINARY, bytes, sizeof bytes, &indicator),
              SQL_SUCCESS_WITH_INFO);
    EXPECT_EQ(indicator, 5);
    EXPECT_EQ(bytes[0], 0x00);
    EXPECT_EQ(bytes[1], 0x01);
    ASSERT_EQ(SQLGetData(stmt, 1, SQL_C_BINARY, bytes, sizeof bytes, &indicator),
              SQL_SUCCESS_WITH_INFO);
    EXPECT_EQ(indicator, 3);
    EXPECT_EQ(bytes[0], 0x7F);
    ASSERT_EQ(SQLGetData(stmt, 1, SQL_C_BINARY, bytes, sizeof bytes, &indicator), SQL_SUCCESS);
    EXPECT_EQ(indicator, 1);
    EXPECT_EQ(bytes[0], 0xFF);
    // Once all bytes are read, a further call on the column gives SQL_NO_DATA.
    EXPECT_EQ(SQLGetData(stmt, 1, SQL_C_BINARY, bytes, sizeof bytes, &indicator), SQL_NO_DATA);
    char hex[16];
    ASSERT_EQ(SQLGetData(stmt, 2, SQL_C_DEFAULT, hex, sizeof hex, &indicator), SQL_SUCCESS);
    EXPECT_EQ(indicator, 5); // SQL_C_DEFAULT for a binary column is SQL_C_BINARY
    // A second read of column 2, this time as text, still succeeds. It gives two hex digits per
    // stored byte: 10 characters, which fit in 16.
    ASSERT_EQ(SQLGetData(stmt, 2, SQL_C_CHAR, hex, sizeof hex, &indicator), SQL_SUCCESS);
    EXPECT_STREQ(hex, "00017F80FF");
}

TEST_F(Odbc3Statement, NullIsSqlNullDataAndEmptyIsEmpty) {
    onRow(2, "Name");
    // The buffer starts as "x", so the empty string on row 3 is shown to be written, not left
    // over.
    char buffer[8] = "x";
    SQLLEN indicator = 0;
    ASSERT_EQ(SQLGetData(stmt, 1, SQL_C_CHAR, buffer, sizeof buffer, &indicator), SQL_SUCCESS);
    EXPECT_EQ(indicator, SQL_NULL_DATA);
    // A NULL counts as read too: a second call on it returns SQL_NO_DATA.
    EXPECT_EQ(SQLGetData(stmt, 1, SQL_C_CHAR, buffer, sizeof buffer, &indicator), SQL_NO_DATA);
    SQLCloseCursor(stmt);
    onRow(3, "Name");
    ASSERT_EQ(SQLGetData(stmt, 1, SQL_C_CHAR, buffer, sizeof buffer, &indicator), SQL_SUCCESS);
    EXPECT_EQ(indicator, 0);
    // Empty text gives indicator 0 and a written terminator, unlike NULL.
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(SQLGetData(stmt, 1, SQL_C_CHAR, buffer, sizeof buffer, &indicator), SQL_NO_DATA);
}

TEST_F(Odbc3Statement, BoundColumnsAreFilledByFetch) {
    char name[8];
    SQLLEN nameIndicator = 0;
    SQLULEN fetched = 0;
    // The driver writes the number of rows each fetch returns into fetched.
    SQLSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0);
    // Bound before the statement runs. The binding stays on the handle, and each fetch fills name
    // and nameIndicator.
    ASSERT_EQ(SQLBindCol(stmt, 1, SQL_C_CHAR, name, sizeof name, &nameIndicator), SQL_SUCCESS);
    ASSERT_EQ(run("select Product from `Order Lines`"), SQL_SUCCESS);
    ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);
    EXPECT_STREQ(name, "Widget");
    EXPECT_EQ(fetched, 1u);
    ASSERT_EQ(SQLFetchScroll(stmt, SQL_FETCH_NEXT, 0),
              SQL_SUCCESS_WITH_INFO); // "Gadget, large" is cut
    // 8 bytes hold 7 characters of the 13 in "Gadget, large" plus the terminator. The indicator
    // still gives all 13.
    EXPECT_STREQ(name, "Gadget,");
    EXPECT_EQ(nameIndicator, 13);
    // The handle's cursor is forward-only, so going back to the first row is refused with HY106.
    EXPECT_EQ(SQLFetchScroll(stmt, SQL_FETCH_FIRST, 0), SQL_ERROR);
    EXPECT_EQ(firstState(), "HY106");
}

TEST_F(Odbc3Statement, FixedSizeCTypesGetTheNaturalValue) {
    onRow(1, "Big, Small, Tiny, Amount, Price, Stamp, Flag, Guid, Name");
    SQLLEN indicator = 0;
    SQLINTEGER big = 0;
    // For fixed-size C types the buffer length is ignored, so 0 is passed. The indicator is the
    // type's size, 4 for SQL_C_SLONG.
    ASSERT_EQ(SQLGetData(stmt, 1, SQL_C_SLONG, &big, 0, &indicator), SQL_SUCCESS);
    EXPECT_EQ(big, 123456789);
    EXPECT_EQ(indicator, 4);
    EXPECT_EQ(SQLGetData(stmt, 1, SQL_C_SLONG, &big, 0, &indicator), SQL_NO_DATA);
    SQLSMALLINT small = 0;
    // SQL_C_DEFAULT for a SMALLINT column gives a signed short, so an SQLSMALLINT receives it.
    ASSERT_EQ(SQLGetData(stmt, 2, SQL_C_DEFAULT, &small, 0, &indicator), SQL_SUCCESS);
    EXPECT_EQ(small, -123);
    unsigned char tiny = 0;
    // Tiny is described as SMALLINT but is read here as an unsigned byte.
    ASSERT_EQ(SQLGetData(stmt, 3, SQL_C_UTINYINT, &tiny, 0, &indicator), SQL_SUCCESS);
    EXPECT_EQ(tiny, 7);
    double amount = 0;
    ASSERT_EQ(SQLGetData(stmt, 4, SQL_C_DOUBLE, &amount, 0, &indicator), SQL_SUCCESS);
    EXPECT_EQ(amount, 3.141592653589793);
    SQLINTEGER price = 0;
    // 1234.5678 into a long keeps 1234. Dropping the fraction is reported with 01S07, not as an
    // error.
    ASSERT_EQ(SQLGetData(stmt, 5, SQL_C_SLONG, &price, 0, &indicator), SQL_SUCCESS_WITH_INFO);
    EXPECT_EQ(price, 1234);
    EXPECT_EQ(firstState(), "01S07");
    SQL_TIMESTAMP_STRUCT stamp{};
    ASSERT_EQ(SQLGetData(stmt, 6, SQL_C_TYPE_TIMESTAMP, &stamp, 0, &indicator), SQL_SUCCESS);
    EXPECT_EQ(stamp.year, 2024);
    EXPECT_EQ(stamp.month, 2);
    EXPECT_EQ(stamp.day, 29);
    // Packs hour, minute and second into one number: 13:45:07 becomes 134507.
    EXPECT_EQ(stamp.hour * 10000 + stamp.minute * 100 + stamp.second, 134507);
    unsigned char flag = 0;
    ASSERT_EQ(SQLGetData(stmt, 7, SQL_C_BIT, &flag, 0, &indicator), SQL_SUCCESS);
    EXPECT_EQ(flag, 1);
    SQLGUID guid{};
    ASSERT_EQ(SQLGetData(stmt, 8, SQL_C_GUID, &guid, 0, &indicator), SQL_SUCCESS);
    // Data1, Data2 and the last byte of Data4 are the first, second and last groups of the text
    // form "3F2504E0-4F89-...-0305E82C3301".
    EXPECT_EQ(guid.Data1, 0x3F2504E0u);
    EXPECT_EQ(guid.Data2, 0x4F89);
    EXPECT_EQ(guid.Data4[7], 0x01);
    SQLWCHAR wide[4] = {};
    // An 8-byte wide buffer holds three UTF-16 units and a terminator, so "Alice" comes cut as
    // "Ali".
    ASSERT_EQ(SQLGetData(stmt, 9, SQL_C_WCHAR, wide, sizeof wide, &indicator),
              SQL_SUCCESS_WITH_INFO);
    EXPECT_EQ(indicator, 10); // bytes of "Alice" in UTF-16
    EXPECT_EQ(wide[0], u'A');
    EXPECT_EQ(wide[2], u'i');
    EXPECT_EQ(wide[3], 0);
}

// One refused read: a column, the C type asked for, and the SQLSTATE the error must carry.
struct RefusedConversion {
    const char* column;
    SQLSMALLINT cType;
    const char* sqlstate;
};

class RefusedConversions : public Odbc3Statement,
                           public ::testing::WithParamInterface<RefusedConversion> {};

// Each case reads column 1 of row 1 as a C type the driver refuses, and checks the first
// diagnostic.
TEST_P(RefusedConversions, ReportTheirSqlstate) {
    onRow(1, GetParam().column);
    char buffer[64];
    SQLLEN indicator = 0;
    EXPECT_EQ(SQLGetData(stmt, 1, GetParam().cType, buffer, sizeof buffer, &indicator), SQL_ERROR);
    EXPECT_EQ(firstState(), GetParam().sqlstate);
}

// 123456789 does not fit a signed byte (22003); "Alice" is no number (22018); the 07006 cases are
// pairs of types the driver does not convert between at all.
INSTANTIATE_TEST_SUITE_P(Each, RefusedConversions,
                         ::testing::Values(RefusedConversion{"Big", SQL_C_STINYINT, "22003"},
                                           RefusedConversion{"Stamp", SQL_C_SLONG, "07006"},
                                           RefusedConversion{"Name", SQL_C_SLONG, "22018"},
                                           RefusedConversion{"Amount", SQL_C_GUID, "07006"},
                                           RefusedConversion{"Blob", SQL_C_NUMERIC, "07006"}));

TEST_F(Odbc3Statement, SequenceAndIndexErrorsAreReported) {
    char buffer[8];
    SQLLEN indicator = 0;
    // Nothing has been executed yet, so a fetch is out of sequence: HY010.
    EXPECT_EQ(SQLFetch(stmt), SQL_ERROR);
    EXPECT_EQ(firstState(), "HY010");
    onRow(1, "ID");
    // The result of onRow has one column, so column 2 does not exist: 07009.
    EXPECT_EQ(SQLGetData(stmt, 2, SQL_C_CHAR, buffer, sizeof buffer, &indicator), SQL_ERROR);
    EXPECT_EQ(firstState(), "07009");
    // onRow left its cursor open, so executing again on the handle gives 24000.
    EXPECT_EQ(run("select * from AllTypes"), SQL_ERROR);
    EXPECT_EQ(firstState(), "24000");
}

// A diagnostic with nothing particular to say carries its SQLSTATE's
// standard text, and its origins name who defined the class and subclass.
TEST_F(Odbc3Statement, DiagnosticsCarryStandardTextsAndOrigins) {
    // Reads a character field of the first diagnostic record on the statement handle.
    const auto field = [&](SQLSMALLINT id) {
        char text[128] = {};
        SQLSMALLINT length = 0;
        SQLGetDiagField(SQL_HANDLE_STMT, stmt, 1, id, text, sizeof text, &length);
        return std::string(text);
    };
    // An attribute number the driver does not recognise.
    constexpr SQLINTEGER kNoSuchAttribute = 9999;
    EXPECT_EQ(SQLSetStmtAttr(stmt, kNoSuchAttribute, nullptr, 0), SQL_ERROR);
    EXPECT_EQ(field(SQL_DIAG_SQLSTATE), "HY092");
    EXPECT_EQ(field(SQL_DIAG_MESSAGE_TEXT),
              "[Kelvara][ODBC Access Driver]Invalid attribute/option identifier.");
    // HY is a class defined by ODBC, so both origins say "ODBC 3.0"; the 07 class below is defined
    // by ISO SQL.
    EXPECT_EQ(field(SQL_DIAG_CLASS_ORIGIN), "ODBC 3.0");
    EXPECT_EQ(field(SQL_DIAG_SUBCLASS_ORIGIN), "ODBC 3.0");
    onRow(1, "ID");
    char buffer[8];
    SQLLEN indicator = 0;
    EXPECT_EQ(SQLGetData(stmt, 2, SQL_C_CHAR, buffer, sizeof buffer, &indicator), SQL_ERROR);
    EXPECT_EQ(field(SQL_DIAG_SQLSTATE), "07009");
    EXPECT_EQ(field(SQL_DIAG_CLASS_ORIGIN), "ISO 9075");
    EXPECT_EQ(field(SQL_DIAG_SUBCLASS_ORIGIN), "ISO 9075");
}

// Room for the longest value of the fixtures.
constexpr std::size_t kWholeValue = 1 << 16;

// A column's character form, whole; "<null>" for NULL.
std::string charText(SQLHSTMT stmt, SQLUSMALLINT column) {
    // 64 KiB, so that every value of the fixtures comes whole in one call.
    std::vector<char> text(kWholeValue);
    SQLLEN indicator = 0;
    // Any return but SQL_SUCCESS, a cut value included, gives "<error>", which cannot match an
    // expected value.
    if (SQLGetData(stmt, column, SQL_C_CHAR, text.data(), static_cast<SQLLEN>(text.size()),
                   &indicator) != SQL_SUCCESS)
        return "<error>";
    // The string stops at the first null byte the driver wrote.
    return indicator == SQL_NULL_DATA ? "<null>" : std::string(text.data());
}

// A column's character form as SQL_C_WCHAR gives it, whole, turned back
// into UTF-8; "<null>" for NULL.
std::string wideText(SQLHSTMT stmt, SQLUSMALLINT column) {
    std::vector<SQLWCHAR> wide(kWholeValue);
    SQLLEN indicator = 0;
    // The buffer length is in bytes: units times sizeof(SQLWCHAR).
    if (SQLGetData(stmt, column, SQL_C_WCHAR, wide.data(),
                   static_cast<SQLLEN>(wide.size() * sizeof(SQLWCHAR)), &indicator) != SQL_SUCCESS)
        return "<error>";
    if (indicator == SQL_NULL_DATA)
        return "<null>";
    std::string utf8;
    // The indicator counts bytes, so dividing by the unit size gives the number of UTF-16 units to
    // convert.
    for (std::size_t i = 0; i < static_cast<std::size_t>(indicator) / sizeof(SQLWCHAR); ++i) {
        char32_t code = wide[i];
        // A high surrogate takes the next unit as its low half, and the loop skips it. For D83D
        // then DE00: 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        if (code >= 0xD800 && code < 0xDC00)
            code = 0x10000 + ((code - 0xD800) << 10) + (wide[++i] - 0xDC00u);
        // UTF-8 takes 1 byte below 0x80, 2 below 0x800, 3 below 0x10000 and 4 above. For example,
        // 0xE9 becomes 0xC3 0xA9.
        if (code < 0x80) {
            utf8 += static_cast<char>(code);
        } else if (code < 0x800) {
            utf8 += static_cast<char>(0xC0 | (code >> 6));
            utf8 += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            utf8 += static_cast<char>(0xE0 | (code >> 12));
            utf8 += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            utf8 += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            utf8 += static_cast<char>(0xF0 | (code >> 18));
            utf8 += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            utf8 += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            utf8 += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    return utf8;
}

// A value is decoded when it is first asked for: reading the columns
// backwards, skipping some on one row that the next row reads, and reading
// a column again as another C type all give each row its own values, the
// ones a plain read in column order gives.
TEST_F(Odbc3Statement, ColumnsReadInAnyOrderSkippedOrAgainKeepTheirValues) {
    ASSERT_EQ(run("select * from AllTypes"), SQL_SUCCESS);
    SQLSMALLINT count = 0;
    SQLNumResultCols(stmt, &count);
    std::vector<std::vector<std::string>> expected;
    // First pass: every column of every row read in order as plain text, as the reference.
    while (SQL_SUCCEEDED(SQLFetch(stmt))) {
        expected.emplace_back();
        for (SQLUSMALLINT column = 1; column <= static_cast<SQLUSMALLINT>(count); ++column)
            expected.back().push_back(charText(stmt, column));
    }
    ASSERT_FALSE(expected.empty());
    // Closes the first cursor so the statement can run again on the same handle.
    SQLFreeStmt(stmt, SQL_CLOSE);
    ASSERT_EQ(run("select * from AllTypes"), SQL_SUCCESS);
    std::size_t row = 0;
    for (; SQL_SUCCEEDED(SQLFetch(stmt)); ++row) {
        ASSERT_LT(row, expected.size());
        // Columns are read from the last to the first.
        for (auto column = static_cast<SQLUSMALLINT>(count); column >= 1; --column) {
            // Row 0 reads the odd columns and row 1 the even ones, so each column skipped on one
            // row is read on the next.
            if ((row + column) % 2 == 0)
                continue;
            const std::string& value = expected[row][column - 1u];
            // Each column is read as SQL_C_WCHAR and then again as SQL_C_CHAR; both must give the
            // reference text.
            EXPECT_EQ(wideText(stmt, column), value) << "row " << row << ", column " << column;
            EXPECT_EQ(charText(stmt, column), value) << "row " << row << ", column " << column;
        }
    }
    // The second pass must see as many rows as the first.
    EXPECT_EQ(row, expected.size());
}

// ODBC's catalog functions take non-const SQLCHAR*, so the literals are cast for them.
SQLCHAR* sqlText(const char* text) {
    return reinterpret_cast<SQLCHAR*>(const_cast<char*>(text));
}

TEST_F(Odbc3Statement, SQLColumnsDescribesColumnsAsSQLDescribeColDoes) {
    // All columns of AllTypes: "%" matches every column name.
    ASSERT_EQ(SQLColumns(stmt, nullptr, 0, nullptr, 0, sqlText("AllTypes"), SQL_NTS, sqlText("%"),
                         SQL_NTS),
              SQL_SUCCESS);
    SQLSMALLINT count = 0;
    SQLNumResultCols(stmt, &count);
    // SQLColumns' result always has 18 columns.
    EXPECT_EQ(count, 18);
    const auto rows = rowsAsText(stmt);
    // One row per column of the table, in ordinal order.
    ASSERT_EQ(rows.size(), 14u);
    // TABLE_NAME, COLUMN_NAME, DATA_TYPE, TYPE_NAME, COLUMN_SIZE, DECIMAL_DIGITS, ORDINAL_POSITION
    const auto pick = [](const std::vector<std::string>& r) {
        // Indexes into the row: 2 TABLE_NAME, 3 COLUMN_NAME, 4 DATA_TYPE, 6 COLUMN_SIZE, 8
        // DECIMAL_DIGITS, 16 ORDINAL_POSITION.
        return r[2] + "|" + r[3] + "|" + r[4] + "|" + r[6] + "|" + r[8] + "|" + r[16];
    };
    EXPECT_EQ(pick(rows[0]), "AllTypes|ID|4|10|0|1");
    // Text has no decimal digits, so that field is NULL, shown as "<null>".
    EXPECT_EQ(pick(rows[1]), "AllTypes|Name|12|50|<null>|2");
    EXPECT_EQ(pick(rows[9]), "AllTypes|Exact|2|18|4|10");
    EXPECT_EQ(pick(rows[10]), "AllTypes|Stamp|93|19|0|11");
    EXPECT_EQ(rows[10][13], "9"); // SQL_DATA_TYPE of a timestamp is SQL_DATETIME
    EXPECT_EQ(rows[10][14], "3"); // with SQL_CODE_TIMESTAMP
    SQLCloseCursor(stmt);
    // Patterns match regardless of case, and "_" stands for exactly one character: "order%" finds
    // "Order Lines" and "q_y" finds "Qty".
    ASSERT_EQ(SQLColumns(stmt, nullptr, 0, nullptr, 0, sqlText("order%"), SQL_NTS, sqlText("q_y"),
                         SQL_NTS),
              SQL_SUCCESS);
    const auto matched = rowsAsText(stmt);
    ASSERT_EQ(matched.size(), 1u);
    EXPECT_EQ(matched[0][2] + "." + matched[0][3], "Order Lines.Qty");
}

TEST_F(Odbc3Statement, SQLTablesAnswersTheSpecialEnumerations) {
    ASSERT_EQ(
        SQLTables(stmt, sqlText(""), 0, sqlText(""), 0, sqlText(""), 0, sqlText("%"), SQL_NTS),
        SQL_SUCCESS);
    const auto types = rowsAsText(stmt);
    // The four types come sorted by name.
    ASSERT_EQ(types.size(), 4u);
    EXPECT_EQ(types[0][3], "SYNONYM");
    EXPECT_EQ(types[1][3], "SYSTEM TABLE");
    EXPECT_EQ(types[2][3], "TABLE");
    EXPECT_EQ(types[3][3], "VIEW");
    SQLCloseCursor(stmt);
    ASSERT_EQ(SQLTables(stmt, nullptr, 0, nullptr, 0, sqlText("Wid_"), SQL_NTS,
                        sqlText("'TABLE','VIEW'"), SQL_NTS),
              SQL_SUCCESS);
    const auto tables = rowsAsText(stmt);
    ASSERT_EQ(tables.size(), 1u);
    EXPECT_EQ(tables[0][2], "Wide");
}

// Catalog patterns and SQL names follow one rule of case: the table a
// lower-case pattern finds is the one the bracketed name opens.
TEST_F(Odbc3Statement, SQLTablesPatternFindsTheTableASelectOpens) {
    // A lower-case pattern with non-ASCII letters must find a table whose name starts with upper
    // case.
    ASSERT_EQ(SQLTables(stmt, nullptr, 0, nullptr, 0, sqlText("ünï%"), SQL_NTS, nullptr, 0),
              SQL_SUCCESS);
    const auto tables = rowsAsText(stmt);
    ASSERT_EQ(tables.size(), 1u);
    SQLCloseCursor(stmt);
    ASSERT_EQ(run("SELECT * FROM [Ünïcode Täble]"), SQL_SUCCESS)
        << diagnosticsOf(SQL_HANDLE_STMT, stmt).text;
    char opened[128] = {};
    // The base table name the select opened, compared with what the catalog found.
    ASSERT_EQ(
        SQLColAttribute(stmt, 1, SQL_DESC_BASE_TABLE_NAME, opened, sizeof opened, nullptr, nullptr),
        SQL_SUCCESS);
    EXPECT_EQ(tables[0][2], opened);
    EXPECT_EQ(tables[0][2], "Ünïcode Täble");
}

TEST_F(Odbc3Statement, SQLGetTypeInfoListsEveryTypeByDataType) {
    ASSERT_EQ(SQLGetTypeInfo(stmt, SQL_ALL_TYPES), SQL_SUCCESS);
    const auto rows = rowsAsText(stmt);
    // One row per type, 17 in all. DATA_TYPE (column 1) must not decrease from one row to the
    // next.
    ASSERT_EQ(rows.size(), 17u);
    for (std::size_t i = 1; i < rows.size(); ++i)
        EXPECT_LE(std::stoi(rows[i - 1][1]), std::stoi(rows[i][1]));
    SQLCloseCursor(stmt);
    ASSERT_EQ(SQLGetTypeInfo(stmt, SQL_VARCHAR), SQL_SUCCESS);
    const auto varchar = rowsAsText(stmt);
    ASSERT_EQ(varchar.size(), 1u);
    EXPECT_EQ(varchar[0][0], "VARCHAR");
    // COLUMN_SIZE of VARCHAR is 255.
    EXPECT_EQ(varchar[0][2], "255");
}

// What SQLColAttribute says of a result column, as the text SQLGetTypeInfo
// and SQLColumns give for the same fields ("<null>" where they have none).
std::map<std::string, std::string> describedByColAttribute(SQLHSTMT stmt, SQLUSMALLINT column) {
    // Character attributes: the buffer comes back as text, and an empty answer gives "".
    const auto text = [&](SQLUSMALLINT field) {
        char buffer[64] = {};
        SQLColAttribute(stmt, column, field, buffer, sizeof buffer, nullptr, nullptr);
        return std::string(buffer);
    };
    // Numeric attributes come back through the last pointer.
    const auto number = [&](SQLUSMALLINT field) {
        SQLLEN value = 0;
        SQLColAttribute(stmt, column, field, nullptr, 0, nullptr, &value);
        return std::to_string(value);
    };
    // A radix of 0 marks the column as not numeric. UNSIGNED and radix then become "<null>", the
    // form rowsAsText gives the NULLs of the catalog results.
    const bool numeric = number(SQL_DESC_NUM_PREC_RADIX) != "0";
    // An empty literal prefix or suffix reads as "<null>", to match the NULL in SQLGetTypeInfo.
    const auto orNull = [](const std::string& s) { return s.empty() ? "<null>" : s; };
    // COLUMN_SIZE comes from SQL_DESC_LENGTH and BUFFER_LENGTH from SQL_DESC_OCTET_LENGTH.
    return {{"TYPE_NAME", text(SQL_DESC_TYPE_NAME)},
            {"DATA_TYPE", number(SQL_DESC_CONCISE_TYPE)},
            {"LITERAL_PREFIX", orNull(text(SQL_DESC_LITERAL_PREFIX))},
            {"LITERAL_SUFFIX", orNull(text(SQL_DESC_LITERAL_SUFFIX))},
            {"CASE_SENSITIVE", number(SQL_DESC_CASE_SENSITIVE)},
            {"SEARCHABLE", number(SQL_DESC_SEARCHABLE)},
            {"UNSIGNED_ATTRIBUTE", numeric ? number(SQL_DESC_UNSIGNED) : "<null>"},
            {"FIXED_PREC_SCALE", number(SQL_DESC_FIXED_PREC_SCALE)},
            {"NUM_PREC_RADIX", numeric ? number(SQL_DESC_NUM_PREC_RADIX) : "<null>"},
            {"COLUMN_SIZE", number(SQL_DESC_LENGTH)},
            {"BUFFER_LENGTH", number(SQL_DESC_OCTET_LENGTH)}};
}

// SQLColAttribute, SQLGetTypeInfo and SQLColumns tell the same of every kind
// of column: they read one description of each.
TEST_F(Odbc3Statement, EveryFunctionDescribesEachTypeAlike) {
    const char* typeInfoFields[] = {"TYPE_NAME",          "DATA_TYPE",        "LITERAL_PREFIX",
                                    "LITERAL_SUFFIX",     "CASE_SENSITIVE",   "SEARCHABLE",
                                    "UNSIGNED_ATTRIBUTE", "FIXED_PREC_SCALE", "NUM_PREC_RADIX"};
    // Position, from 0, of each compared field in an SQLGetTypeInfo row.
    const std::map<std::string, std::size_t> typeInfoColumn = {
        {"TYPE_NAME", 0},          {"DATA_TYPE", 1},         {"LITERAL_PREFIX", 3},
        {"LITERAL_SUFFIX", 4},     {"CASE_SENSITIVE", 7},    {"SEARCHABLE", 8},
        {"UNSIGNED_ATTRIBUTE", 9}, {"FIXED_PREC_SCALE", 10}, {"NUM_PREC_RADIX", 17}};
    const char* columnsFields[] = {"TYPE_NAME", "DATA_TYPE", "COLUMN_SIZE", "BUFFER_LENGTH",
                                   "NUM_PREC_RADIX"};
    // Position, from 0, of each compared field in an SQLColumns row.
    const std::map<std::string, std::size_t> columnsColumn = {{"DATA_TYPE", 4},
                                                              {"TYPE_NAME", 5},
                                                              {"COLUMN_SIZE", 6},
                                                              {"BUFFER_LENGTH", 7},
                                                              {"NUM_PREC_RADIX", 9}};

    // Both catalog results are read and their cursors closed first, because the handle can hold
    // only one cursor when the select runs.
    ASSERT_EQ(SQLGetTypeInfo(stmt, SQL_ALL_TYPES), SQL_SUCCESS);
    const auto types = rowsAsText(stmt);
    SQLCloseCursor(stmt);
    ASSERT_EQ(SQLColumns(stmt, nullptr, 0, nullptr, 0, sqlText("AllTypes"), SQL_NTS, nullptr, 0),
              SQL_SUCCESS);
    const auto columns = rowsAsText(stmt);
    SQLCloseCursor(stmt);
    ASSERT_EQ(run("select * from AllTypes"), SQL_SUCCESS);
    ASSERT_EQ(columns.size(), 14u);
    // Column i of the select and row i - 1 of SQLColumns describe the same column, since both
    // follow ordinal order.
    for (SQLUSMALLINT i = 1; i <= columns.size(); ++i) {
        SCOPED_TRACE(columns[i - 1][3]);
        const auto described = describedByColAttribute(stmt, i);
        // The type row is found by the type name SQLColAttribute gives. A name missing from
        // SQLGetTypeInfo fails the test.
        const auto type = std::find_if(types.begin(), types.end(), [&](const auto& row) {
            return row[0] == described.at("TYPE_NAME");
        });
        ASSERT_NE(type, types.end());
        for (const char* field : typeInfoFields)
            EXPECT_EQ((*type)[typeInfoColumn.at(field)], described.at(field)) << field;
        for (const char* field : columnsFields)
            EXPECT_EQ(columns[i - 1][columnsColumn.at(field)], described.at(field)) << field;
    }
}

TEST_F(Odbc3Statement, PreparedStatementsRunAgainAfterTheCursorCloses) {
    // Prepared once; SQLExecute runs the same text on each pass of the loop.
    ASSERT_EQ(SQLPrepare(stmt, sqlText("select V from OneCol"), SQL_NTS), SQL_SUCCESS);
    SQLSMALLINT count = 0;
    ASSERT_EQ(SQLNumResultCols(stmt, &count), SQL_SUCCESS); // described before execution
    EXPECT_EQ(count, 1);
    // Two passes: the second SQLExecute must work after the first result was read to its end and
    // SQLMoreResults answered SQL_NO_DATA.
    for (int run = 0; run < 2; ++run) {
        ASSERT_EQ(SQLExecute(stmt), SQL_SUCCESS);
        EXPECT_EQ(rowsAsText(stmt).size(), 4u);
        SQLLEN rows = 0;
        EXPECT_EQ(SQLRowCount(stmt, &rows), SQL_SUCCESS);
        // For a select the driver gives -1, not the 4 rows just read.
        EXPECT_EQ(rows, -1);
        EXPECT_EQ(SQLMoreResults(stmt), SQL_NO_DATA);
    }
    // SQL_CLOSE succeeds with or without an open cursor, while SQLCloseCursor with none fails with
    // 24000.
    ASSERT_EQ(SQLFreeStmt(stmt, SQL_CLOSE), SQL_SUCCESS);
    EXPECT_EQ(SQLCloseCursor(stmt), SQL_ERROR);
    EXPECT_EQ(firstState(), "24000");
}

TEST_F(Odbc3Statement, MaxRowsLimitsTheResult) {
    // Integer attributes travel in the pointer argument itself.
    SQLSetStmtAttr(stmt, SQL_ATTR_MAX_ROWS, reinterpret_cast<SQLPOINTER>(7), 0);
    ASSERT_EQ(run("select * from People"), SQL_SUCCESS);
    // Only 7 rows come back, though People holds more.
    EXPECT_EQ(rowsAsText(stmt).size(), 7u);
}

TEST_F(Odbc3Statement, UnsupportedCursorSettingsAreChangedWith01S02) {
    // Nothing changes a file opened read-only: a static cursor stands in for
    // the cursors that would see changes.
    EXPECT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_CURSOR_TYPE,
                             reinterpret_cast<SQLPOINTER>(SQL_CURSOR_KEYSET_DRIVEN), 0),
              SQL_SUCCESS_WITH_INFO);
    EXPECT_EQ(firstState(), "01S02");
    SQLULEN type = 99;
    SQLGetStmtAttr(stmt, SQL_ATTR_CURSOR_TYPE, &type, 0, nullptr);
    // The handle reports the cursor type it actually uses, not the one asked for.
    EXPECT_EQ(type, static_cast<SQLULEN>(SQL_CURSOR_STATIC));
    EXPECT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_CONCURRENCY,
                             reinterpret_cast<SQLPOINTER>(SQL_CONCUR_LOCK), 0),
              SQL_SUCCESS_WITH_INFO);
    EXPECT_EQ(firstState(), "01S02");
    // A query timeout is accepted as given: no 01S02.
    EXPECT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<SQLPOINTER>(15), 0),
              SQL_SUCCESS);
}

// A condition appended to "select ID from AllTypes", and the IDs it must return, in order.
struct Selection {
    const char* condition;
    std::vector<int> ids;
};

class Conditions : public Odbc3Statement, public ::testing::WithParamInterface<Selection> {};

TEST_P(Conditions, SelectTheRowsTheyDescribe) {
    ASSERT_EQ(run(std::string("select ID from AllTypes ") + GetParam().condition), SQL_SUCCESS)
        << diagnosticsOf(SQL_HANDLE_STMT, stmt).text;
    std::vector<int> ids;
    SQLINTEGER id = 0;
    char text[16];
    SQLLEN indicator = 0;
    // Reads each ID as text and turns it into a number with atoi, until the fetch stops
    // succeeding.
    while (SQLFetch(stmt) == SQL_SUCCESS) {
        SQLGetData(stmt, 1, SQL_C_CHAR, text, sizeof text, &indicator);
        id = std::atoi(text);
        ids.push_back(id);
    }
    EXPECT_EQ(ids, GetParam().ids);
}

// Without order by, IDs are expected in table order. The "*" and "%" wildcards are both accepted
// by like, and #...# is a date literal. In the last case every Flag is equal, so ID desc decides
// the order.
INSTANTIATE_TEST_SUITE_P(
    EveryType, Conditions,
    ::testing::Values(
        Selection{"where Tiny = 255", {6}}, Selection{"where Small < 0", {1, 4}},
        Selection{"where Big >= 123456789", {1, 6}},
        Selection{"where Big between 0 and 200000000", {1, 3}},
        Selection{"where Ratio > 1", {1, 5}}, Selection{"where Amount < 0", {4}},
        Selection{"where Price = 1234.5678", {1}}, Selection{"where Price < 0", {4, 6}},
        Selection{"where Exact < 0", {4, 5}}, Selection{"where Stamp < #1900-01-02#", {3, 4, 5, 7}},
        Selection{"where Flag = TRUE", {1, 4}}, Selection{"where Name like 'A*'", {1}},
        Selection{"where Notes like '%note'", {1}}, Selection{"where Name is null", {2}},
        Selection{"where Guid is not null", {1}},
        Selection{"where Name in ('Alice', '\"')", {1, 6}},
        Selection{"where Name = 'He said \"hi\", then left'", {4}},
        Selection{"where not (ID > 2) and ID <> 1", {2}},
        Selection{"where Amount is not null order by Amount", {4, 3, 6, 7, 1, 8, 5}},
        Selection{"where Stamp is not null order by Stamp desc", {6, 1, 4, 7, 3, 5}},
        Selection{"where Price is not null order by Price desc", {5, 1, 3, 4, 6}},
        Selection{"where Big is not null order by Big desc, ID", {6, 1, 3, 4}},
        Selection{"where Flag = FALSE order by Flag, ID desc", {8, 7, 6, 5, 3, 2}}));

TEST(ReadOnly, TopLimitsTheRows) {
    ExportClient client;
    client.open(connectionText(fixture("fixtures.mdb")));
    // top 3 limits the rows the client gets to 3.
    EXPECT_EQ(client.query("select top 3 * from People").size(), 3u);
    // top applies after the ordering, so the two highest IDs come back.
    EXPECT_EQ(client.query("select top 2 ID from People order by ID desc"),
              (std::vector<Row>{{"1000"}, {"999"}}));
}

TEST(Brackets, AreRewrittenToTheDriversQuoteCharacter) {
    ExportClient client;
    // The connection answers include the quote character the driver reports, here a backquote.
    const auto answers = client.open(connectionText(fixture("fixtures.accdb")));
    EXPECT_EQ(answers.quoteChar, '`');
    // Each bracketed name becomes the same name between the reported quote characters.
    EXPECT_EQ(kelvara::database::rewriteBrackets("select * from [Order Lines]", answers.quoteChar),
              "select * from `Order Lines`");
    // Given a bracketed name, exportTable returns the 5 rows of Order Lines.
    EXPECT_EQ(client.exportTable("[Order Lines]").size(), 5u);
}

struct FailingStatement {
    const char* text;
    const char* sqlstate;      // as the driver reports it (ODBC 3)
    const char* odbc2Sqlstate; // as the driver manager maps it for ODBC 2 clients
    const char* quoted;        // the message quotes this
};

class StatementErrors : public Odbc3Statement,
                        public ::testing::WithParamInterface<FailingStatement> {};

TEST_P(StatementErrors, CarryTheirSqlstateAndQuoteTheOffendingText) {
    // First through the fixture's ODBC 3 handle: the driver's own SQLSTATE.
    ASSERT_EQ(run(GetParam().text), SQL_ERROR);
    const DbError records = diagnosticsOf(SQL_HANDLE_STMT, stmt);
    EXPECT_EQ(records.states.at(0), GetParam().sqlstate) << records.text;

    // Then through a separate client connection, whose error must carry the ODBC 2 SQLSTATE and
    // quote the text.
    ExportClient client;
    client.open(connectionText(fixture("fixtures.mdb")));
    try {
        client.query(GetParam().text);
        // A statement that does not throw fails here.
        FAIL() << "no error";
    } catch (const DbError& e) {
        ASSERT_FALSE(e.states.empty());
        EXPECT_EQ(e.states[0], GetParam().odbc2Sqlstate) << e.text;
        EXPECT_NE(e.text.find(GetParam().quoted), std::string::npos) << e.text;
        // The bracketed prefixes that the driver's messages start with must not be in this text.
        EXPECT_EQ(e.text.find('['), std::string::npos) << "tags left in " << e.text;
    }
}

// "form" is a syntax error. delete and update are refused with a general error whose message
// quotes the command in capitals, though the statement is written in lower case.
INSTANTIATE_TEST_SUITE_P(
    Each, StatementErrors,
    ::testing::Values(
        FailingStatement{"select * from NoSuchTable", "42S02", "S0002", "NoSuchTable"},
        FailingStatement{"select NoSuchColumn from AllTypes", "42S22", "S0022", "NoSuchColumn"},
        FailingStatement{"select * form AllTypes", "42000", "37000", "form"},
        FailingStatement{"delete from AllTypes", "HY000", "S1000", "DELETE"},
        FailingStatement{"update AllTypes set ID = 1", "HY000", "S1000", "UPDATE"}));

} // namespace
} // namespace kelvara::test
