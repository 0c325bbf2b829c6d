// Whole tables exported with the export program's exact calls, through the
// real driver manager, checked value by value.
#include "odbc_client.hpp"
#include "tests/support/fixture_values.hpp"
#include "tests/support/libmdb_peer.hpp"
#include "tests/support/shared_files.hpp"

#include <gtest/gtest.h>
#include <set>

namespace kelvara::test {
namespace {

std::vector<std::string> userTables(ExportClient& client) {
    return listTables(client, "TABLE");
}

std::string describe(const std::optional<std::string>& v) {
    return v ? "\"" + *v + "\"" : "NULL";
}

class FixtureExport : public ::testing::TestWithParam<const char*> {};

// With Microsoft's column sizes a few character forms are longer than the
// buffer of column size + 1 (-32768 in a SMALLINT of precision 5, doubles of
// 16 or 17 digits, non-ASCII text of nearly full length). Read literally, the
// calls keep only the first piece of those; the program reads on with further
// SQLGetData calls. Both are checked.
void expectEveryValue(ExportClient& client, bool whole) {
    const auto tables = loadFixtureTables();
    ASSERT_FALSE(tables.empty());
    for (const FixtureTable& table : tables) {
        SCOPED_TRACE(table.name);
        const auto rows = client.exportTable("[" + table.name + "]");
        ASSERT_EQ(client.columns().size(), table.columns.size());
        ASSERT_EQ(rows.size(), table.rows.size());
        for (std::size_t r = 0; r < rows.size(); ++r) {
            for (std::size_t c = 0; c < table.columns.size(); ++c) {
                auto expected = table.rows[r][c];
                if (expected && !whole)
                    expected = ExportClient::asKept(*expected, client.columns()[c]);
                EXPECT_EQ(describe(rows[r][c]), describe(expected))
                    << "row " << r + 1 << ", column " << table.columns[c].name;
            }
        }
    }
}

TEST_P(FixtureExport, EveryValueComesBackCutToItsBufferWhenReadInOneCall) {
    ExportClient client;
    client.open(connectionText(fixture(GetParam())));
    expectEveryValue(client, false);
}

TEST_P(FixtureExport, EveryValueComesBackWholeInItsCharacterForm) {
    ExportClient client;
    client.open(connectionText(fixture(GetParam())));
    client.setReadOn(true);
    expectEveryValue(client, true);
}

TEST_P(FixtureExport, SQLTablesListsExactlyTheUserTables) {
    ExportClient client;
    client.open(connectionText(fixture(GetParam())));
    std::set<std::string> expected;
    for (const auto& table : loadFixtureTables())
        expected.insert(table.name);
    const auto listed = userTables(client);
    EXPECT_EQ(std::set<std::string>(listed.begin(), listed.end()), expected);
}

INSTANTIATE_TEST_SUITE_P(Files, FixtureExport, ::testing::Values("fixtures.mdb", "fixtures.accdb"));

class RealFileExport : public ::testing::TestWithParam<const char*> {};

TEST_P(RealFileExport, EveryTableOpensAndReadsWhole) {
    KELVARA_REQUIRE_SHARED_FILE("fixtures/real");
    const std::string path = sharedFile(std::string("fixtures/real/") + GetParam());
    ExportClient client;
    client.open(connectionText(path));
    const auto tables = userTables(client);
    ASSERT_FALSE(tables.empty());
    for (const auto& table : tables) {
        SCOPED_TRACE(table);
        std::vector<Row> rows;
        ASSERT_NO_THROW(rows = client.exportTable("[" + table + "]"));
        EXPECT_EQ(rows.size(), libmdbRowCount(path, table));
        for (const Row& row : rows)
            ASSERT_EQ(row.size(), client.columns().size());
    }
}

INSTANTIATE_TEST_SUITE_P(Files, RealFileExport,
                         ::testing::Values("nwind.mdb", "ASampleDatabase.accdb",
                                           "DateTestDatabase.mdb"));

TEST(Jet3Export, TextComesFromTheFilesCodePageAsUtf8) {
    KELVARA_REQUIRE_SHARED_FILE("fixtures/real");
    ExportClient client;
    client.open(connectionText(sharedFile("fixtures/real/nwind.mdb")));
    const auto rows =
        client.query("select CompanyName, City from Customers where CustomerID = 'BERGS'");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0].value_or("NULL"), "Berglunds snabbk\xC3\xB6p");
    EXPECT_EQ(rows[0][1].value_or("NULL"), "Lule\xC3\xA5");
    EXPECT_NO_THROW(client.exportTable("[Ums\xC3\xA4tze]"));
}

} // namespace
} // namespace kelvara::test
