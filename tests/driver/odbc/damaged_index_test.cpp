// Copies of the fixtures with one index damaged in one way each, the ways
// that keep every page of the index well-formed: an entry dropped, a key
// changed while the page stays in order, row pointers moved or repeated,
// leaves swapped with another table's, a node's key or child changed, a
// child that is another table's page. Every statement that would read the
// index (a seek, a range, IN, Min and Max, joins that seek or look rows up
// through it) gives the rows a scan of the intact file gives, with one
// 01000 warning that names the table, the index and the page; a plain
// export of the table reads its data pages and says nothing. A node's key
// is never searched by (searches look in the entries of the leaves, once
// they have been matched with the table's rows), so a changed one leaves
// every answer right and goes unremarked.
#include "odbc_client.hpp"
#include "tests/support/file_bytes.hpp"
#include "tests/support/index_pages.hpp"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace kelvara::test {
namespace {

namespace fs = std::filesystem;

using index_pages::entriesOf;
using index_pages::kPage;
using index_pages::pagePointer;
using index_pages::pointerOf;
using index_pages::putEntries;
using index_pages::setPointer;

constexpr std::size_t kKey = 5; // a Long: its flag byte and 4 bytes

// Where the primary keys of AllTypes (8 rows, one leaf) and People (1000
// rows, a node over two leaves) lie in each fixture, and the first data
// page of each table.
struct Layout {
    const char* file;
    std::uint32_t allTypesLeaf, peopleNode, peopleFirstLeaf, peopleLastLeaf;
    std::uint32_t allTypesRows, peopleRows;
};

const Layout kLayouts[] = {{"fixtures.mdb", 26, 119, 142, 141, 27, 120},
                           {"fixtures.accdb", 82, 175, 198, 197, 83, 176}};

template <class Change> void changeEntries(std::string& file, std::size_t page, Change&& change) {
    std::vector<std::string> entries = entriesOf(file, page);
    change(entries);
    putEntries(file, page, entries);
}

struct DamageKind {
    const char* name;
    const char* table; // whose index is damaged
    // The page the warning names: where a page of the index failed its
    // checks, else the data page of the row where index and table part.
    // None: the damage leaves the entries the leaves hold intact.
    std::uint32_t Layout::*named;
    std::function<void(std::string&, const Layout&)> damage;
};

const DamageKind kDamages[] = {
    {"dropped entry", "AllTypes", &Layout::allTypesRows,
     [](std::string& file, const Layout& at) {
         changeEntries(file, at.allTypesLeaf, [](auto& entries) { entries.pop_back(); });
     }},
    {"changed key in order", "AllTypes", &Layout::allTypesRows,
     [](std::string& file, const Layout& at) {
         changeEntries(file, at.allTypesLeaf, [](auto& entries) {
             entries[4].replace(0, kKey, entries[5].substr(0, kKey));
         });
     }},
    {"moved pointer", "AllTypes", &Layout::allTypesRows,
     [](std::string& file, const Layout& at) {
         changeEntries(file, at.allTypesLeaf, [](auto& entries) {
             const std::string pointer = pointerOf(entries[3]);
             setPointer(entries[3], pointerOf(entries[4]));
             setPointer(entries[4], pointer);
         });
     }},
    {"duplicated entry", "AllTypes", &Layout::allTypesRows,
     [](std::string& file, const Layout& at) {
         changeEntries(file, at.allTypesLeaf,
                       [](auto& entries) { setPointer(entries[5], pointerOf(entries[4])); });
     }},
    {"swapped leaves", "AllTypes", &Layout::allTypesLeaf,
     [](std::string& file, const Layout& at) {
         const std::string leaf = file.substr(at.allTypesLeaf * kPage, kPage);
         file.replace(at.allTypesLeaf * kPage, kPage,
                      file.substr(at.peopleFirstLeaf * kPage, kPage));
         file.replace(at.peopleFirstLeaf * kPage, kPage, leaf);
     }},
    {"node key", "People", nullptr,
     [](std::string& file, const Layout& at) {
         changeEntries(file, at.peopleNode, [](auto& entries) {
             entries[0].replace(0, kKey, std::string("\x7f\x80\x00\x00\x01", kKey));
         });
     }},
    {"node child", "People", &Layout::peopleRows,
     [](std::string& file, const Layout& at) {
         changeEntries(file, at.peopleNode, [&](auto& entries) {
             setPointer(entries[0], pagePointer(at.peopleLastLeaf));
         });
     }},
    {"owner of another table", "People", &Layout::allTypesLeaf,
     [](std::string& file, const Layout& at) {
         changeEntries(file, at.peopleNode, [&](auto& entries) {
             setPointer(entries[0], pagePointer(at.allTypesLeaf));
         });
     }},
};

// Each statement reads the damaged table `T` through its primary key (the
// other table is `O`), beside the same statement with conditions no index
// narrows.
struct Statement {
    const char* indexed;
    const char* scanned;
};

const Statement kStatements[] = {
    {"select * from T where ID = 5", "select * from T where ID + 0 = 5"},
    {"select * from T where ID between 3 and 700",
     "select * from T where ID + 0 between 3 and 700"},
    {"select * from T where ID in (2, 5, 8, 600)",
     "select * from T where ID + 0 in (2, 5, 8, 600)"},
    {"select min(ID) from T", "select min(ID) from T where ID + 0 <> 0"},
    {"select max(ID) from T", "select max(ID) from T where ID + 0 <> 0"},
    {"select ID, count(*) from T group by ID having count(*) = 1",
     "select ID, count(*) from T where ID + 0 <> 0 group by ID having count(*) = 1"},
    {"select t.ID, o.ID from T as t inner join O as o on o.ID = t.ID where t.ID between 2 and 6",
     "select t.ID, o.ID from T as t inner join O as o on o.ID + 0 = t.ID + 0 where t.ID + 0 "
     "between 2 and 6"},
    {"select o.ID, t.ID from O as o inner join T as t on t.ID = o.ID where o.ID between 2 and 6",
     "select o.ID, t.ID from O as o inner join T as t on t.ID + 0 = o.ID + 0 where o.ID + 0 "
     "between 2 and 6"},
};

std::string forTable(std::string text, const std::string& table) {
    const std::string other = table == "People" ? "AllTypes" : "People";
    for (std::size_t at = 0; (at = text.find_first_of("TO", at)) != std::string::npos; ++at) {
        const bool word =
            (at == 0 || text[at - 1] == ' ') && (at + 1 == text.size() || text[at + 1] == ' ');
        if (word) {
            const std::string& name = text[at] == 'T' ? table : other;
            text.replace(at, 1, name);
            at += name.size() - 1;
        }
    }
    return text;
}

// The 01000 records SQLExecDirect leaves, after every row is fetched.
std::vector<std::string> warningsOf(ExportClient& client, const std::string& statement) {
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_STMT, client.connection(), &stmt);
    std::string text = statement;
    std::vector<std::string> warnings;
    const SQLRETURN rc = SQLExecDirect(stmt, reinterpret_cast<SQLCHAR*>(text.data()), SQL_NTS);
    if (rc == SQL_SUCCESS_WITH_INFO) {
        for (SQLSMALLINT record = 1;; ++record) {
            SQLCHAR state[6] = {};
            SQLCHAR message[512] = {};
            SQLINTEGER native = 0;
            SQLSMALLINT length = 0;
            if (!SQL_SUCCEEDED(SQLGetDiagRec(SQL_HANDLE_STMT, stmt, record, state, &native, message,
                                             sizeof message, &length)))
                break;
            if (std::string(reinterpret_cast<char*>(state)) == "01000")
                warnings.emplace_back(reinterpret_cast<char*>(message));
        }
    }
    EXPECT_TRUE(SQL_SUCCEEDED(rc)) << statement;
    while (SQL_SUCCEEDED(SQLFetch(stmt))) {
    }
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    return warnings;
}

class DamagedIndexKinds : public ::testing::TestWithParam<Layout> {};

TEST_P(DamagedIndexKinds, GiveTheRowsOfAScanWithAWarning) {
    const Layout& layout = GetParam();
    const fs::path source = fixture(layout.file);
    ExportClient intact;
    intact.open(connectionText(source.string()));
    std::string pattern = (fs::temp_directory_path() / "kelvara-index-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const fs::path folder = pattern;
    for (const DamageKind& kind : kDamages) {
        const fs::path copy = folder / (std::string(kind.name) + source.extension().string());
        std::string bytes = ReadBytes(source);
        kind.damage(bytes, layout);
        WriteBytes(copy, bytes);
        ExportClient client;
        client.open(connectionText(copy.string()));
        std::size_t throughTheIndex = 0;
        for (const Statement& s : kStatements) {
            const std::string indexed = forTable(s.indexed, kind.table);
            SCOPED_TRACE(std::string(layout.file) + ", " + kind.name + ": " + indexed);
            // A join hashes the smaller table rather than look rows up in it.
            if (planOf(intact, indexed).find(" " + std::string(kind.table) + " using PrimaryKey") ==
                std::string::npos)
                continue;
            ++throughTheIndex;
            EXPECT_EQ(sorted(client.query(indexed)),
                      sorted(intact.query(forTable(s.scanned, kind.table))));
            // Once for the damaged index (swapped leaves damage the other
            // table's index too).
            const std::vector<std::string> warnings = warningsOf(client, indexed);
            const std::string named = "'PrimaryKey' of the table '" + std::string(kind.table) + "'";
            EXPECT_EQ(std::count_if(
                          warnings.begin(), warnings.end(),
                          [&](const std::string& w) { return w.find(named) != std::string::npos; }),
                      kind.named ? 1 : 0)
                << testing::PrintToString(warnings);
            if (kind.named) {
                const std::string page = named + " is damaged (page " +
                                         std::to_string(layout.*kind.named) + ")";
                EXPECT_TRUE(std::any_of(
                    warnings.begin(), warnings.end(),
                    [&](const std::string& w) { return w.find(page) != std::string::npos; }))
                    << page << " in " << testing::PrintToString(warnings);
            }
            for (const std::string& warning : warnings)
                EXPECT_NE(warning.find("(page "), std::string::npos) << warning;
            EXPECT_TRUE(warningsOf(intact, indexed).empty());
        }
        EXPECT_GE(throughTheIndex, std::size(kStatements) - 1) << kind.name;
        // The export reads the data pages alone.
        EXPECT_EQ(client.exportTable(kind.table), intact.exportTable(kind.table));
        EXPECT_TRUE(warningsOf(client, std::string("select * from ") + kind.table).empty());
    }
    fs::remove_all(folder);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, DamagedIndexKinds, ::testing::ValuesIn(kLayouts));

// A check is kept for the file as it was: the same file damaged in place
// afterwards is checked again by the next connection.
TEST(DamagedIndexKinds, AFileChangedInPlaceIsCheckedAgain) {
    const Layout& layout = kLayouts[0];
    std::string pattern = (fs::temp_directory_path() / "kelvara-index-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const fs::path copy = fs::path(pattern) / layout.file;
    std::string bytes = ReadBytes(fixture(layout.file));
    WriteBytes(copy, bytes);
    const std::string seek = "select max(ID) from AllTypes";
    std::vector<Row> intact;
    {
        ExportClient client;
        client.open(connectionText(copy.string()));
        intact = client.query(seek);
        EXPECT_TRUE(warningsOf(client, seek).empty());
    }
    kDamages[0].damage(bytes, layout);
    const auto written = fs::last_write_time(copy);
    WriteBytes(copy, bytes);
    fs::last_write_time(copy, written + std::chrono::seconds(2));
    ExportClient client;
    client.open(connectionText(copy.string()));
    EXPECT_EQ(client.query(seek), intact);
    EXPECT_EQ(warningsOf(client, seek).size(), 1u);
    fs::remove_all(pattern);
}

} // namespace
} // namespace kelvara::test
