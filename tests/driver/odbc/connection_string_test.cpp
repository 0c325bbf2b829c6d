// The connection string rules, on the parser itself.
#include "driver/odbc/connection_string.hpp"

#include <gtest/gtest.h>

namespace kelvara::driver::odbc {
namespace {

// One case of the table below: the text to parse, the keyword asked for, and the value expected,
// where nullptr means the keyword must be absent.
struct Lookup {
    const char* text;
    const char* keyword;
    const char* value; // nullptr: absent
};

class ConnectionStringLookup : public ::testing::TestWithParam<Lookup> {};

TEST_P(ConnectionStringLookup, FindsTheFirstValueOfAKeyword) {
    const auto parsed = ConnectionString::parse(GetParam().text);
    const auto value = parsed.get(GetParam().keyword);
    // Absent cases only check has_value. Present cases compare against value_or("<absent>"), so a
    // missing value fails the comparison instead of throwing.
    if (GetParam().value == nullptr)
        EXPECT_FALSE(value.has_value());
    else
        EXPECT_EQ(value.value_or("<absent>"), GetParam().value);
}

// Keywords match without regard to case ("dbq" finds DBQ). Braces are stripped and keep ';' inside
// the value, and "}}" inside braces reads as one '}'. Quotes are kept as written. The first of two
// equal keywords wins. Trailing spaces are dropped. Empty items and items without '=' are skipped.
// A value may hold '=', and an unclosed brace runs to the end of the text.
INSTANTIATE_TEST_SUITE_P(
    Rules, ConnectionStringLookup,
    ::testing::Values(
        Lookup{"DRIVER={MICROSOFT ACCESS DRIVER (*.mdb)};DSN='';DBQ=/a/b.mdb", "dbq", "/a/b.mdb"},
        Lookup{"DRIVER={MICROSOFT ACCESS DRIVER (*.mdb)};DSN='';DBQ=/a/b.mdb", "Driver",
               "MICROSOFT ACCESS DRIVER (*.mdb)"},
        Lookup{"DRIVER={x};DSN='';DBQ=/a/b.mdb", "DSN", "''"},
        Lookup{"DBQ={/a;b/c.mdb};UID=u", "DBQ", "/a;b/c.mdb"},
        Lookup{"DBQ={/a}}b.mdb};UID=u", "DBQ", "/a}b.mdb"},
        Lookup{"DBQ={/a}}b.mdb};UID=u", "UID", "u"}, Lookup{"DBQ=first;dbq=second", "DBQ", "first"},
        Lookup{"DBQ=/a b.mdb ;PWD=", "DBQ", "/a b.mdb"}, Lookup{"DBQ=/x.mdb;PWD=", "PWD", ""},
        Lookup{"DBQ=/x.mdb;;junk;UID=me", "UID", "me"}, Lookup{"DBQ=/x.mdb;PWD=a=b", "PWD", "a=b"},
        Lookup{"DBQ=/x.mdb", "UID", nullptr},
        Lookup{"DBQ={unclosed;UID=x", "DBQ", "unclosed;UID=x"}));

TEST(ConnectionString, SynonymsCountAsOneKeyword) {
    const auto text = ConnectionString::parse("UID=u;database=/b.mdb;DBQ=/a.mdb");
    // Both orders of the list give /b.mdb, the synonym that comes first in the text, so the order
    // of the list does not matter.
    EXPECT_EQ(text.getAny({"DBQ", "DATABASE"}).value_or(""), "/b.mdb");
    EXPECT_EQ(text.getAny({"DATABASE", "DBQ"}).value_or(""), "/b.mdb");
    EXPECT_FALSE(text.getAny({"PWD", "PASSWORD"}).has_value());
}

TEST(ConnectionString, TheFirstOfDriverAndDsnWins) {
    // With neither DRIVER nor DSN present, as in the third case, driverWins is still true.
    EXPECT_TRUE(ConnectionString::parse("DRIVER={x};DSN=y").driverWins());
    EXPECT_FALSE(ConnectionString::parse("dsn=y;driver={x}").driverWins());
    EXPECT_TRUE(ConnectionString::parse("DBQ=/x.mdb").driverWins());
}

TEST(ConnectionString, WritingBracesValuesThatNeedThem) {
    std::string out;
    ConnectionString::append(out, "DRIVER", "MICROSOFT ACCESS DRIVER (*.mdb)");
    ConnectionString::append(out, "DBQ", "/a;b}c.mdb");
    // A value without ';' or '}' is written bare, even with spaces and parentheses. "/a;b}c.mdb"
    // is braced and its '}' doubled, and parsing the result gives it back unchanged.
    EXPECT_EQ(out, "DRIVER=MICROSOFT ACCESS DRIVER (*.mdb);DBQ={/a;b}}c.mdb}");
    EXPECT_EQ(ConnectionString::parse(out).get("DBQ").value_or(""), "/a;b}c.mdb");
}

} // namespace
} // namespace kelvara::driver::odbc
