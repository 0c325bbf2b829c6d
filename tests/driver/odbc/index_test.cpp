// Statements whose WHERE an index narrows read the index (EXPLAIN says so)
// and give exactly the rows a scan of the table gives; a damaged index is
// passed over for the data pages.
#include "odbc_client.hpp"
#include "tests/support/file_bytes.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace kelvara::test {
namespace {

namespace fs = std::filesystem;

const fs::path kBenchJoin = fs::path(KELVARA_SHARED_DIR) / "fixtures" / "bench-join.mdb";
const fs::path kIndexed = fs::path(KELVARA_SHARED_DIR) / "realworld" / "V2000__indexTestV2000.mdb";

struct IndexCase {
    const char* statement;
    const char* scanned; // the same rows, by a condition no index narrows
    const char* plan;    // a line EXPLAIN shows
};

class IndexUse : public ::testing::TestWithParam<IndexCase> {};

TEST_P(IndexUse, ReadsThePlannedWayAndGivesTheRowsOfAScan) {
    if (!fs::exists(kBenchJoin))
        GTEST_SKIP() << "bench-join.mdb is not in " << kBenchJoin.parent_path();
    const IndexCase& c = GetParam();
    ExportClient client;
    client.open(connectionText(kBenchJoin.string()));
    EXPECT_NE(planOf(client, c.statement).find(c.plan), std::string::npos)
        << c.statement << "\n" << planOf(client, c.statement);
    EXPECT_EQ(sorted(client.query(c.statement)), sorted(client.query(c.scanned)));
}

INSTANTIATE_TEST_SUITE_P(
    Statements, IndexUse,
    ::testing::Values(
        IndexCase{"select * from Customers where CustomerID = 4242",
                  "select * from Customers where CustomerID + 0 = 4242",
                  "Index seek Customers using PrimaryKey"},
        IndexCase{"select * from Orders where CustomerID in (7, 4242, 7, 99999999)",
                  "select * from Orders where CustomerID + 0 in (7, 4242, 7, 99999999)",
                  "Index seek Orders using CustomerID"},
        IndexCase{"select OrderID, OrderDate from Orders where OrderDate between #2019-03-01# and "
                  "#2019-03-02#",
                  "select OrderID, OrderDate from Orders where OrderDate + 0 between #2019-03-01# "
                  "and #2019-03-02#",
                  "Index seek Orders using OrderDate"},
        IndexCase{"select * from Orders where 1000 <= OrderID and OrderID < 1010 and Freight > 20",
                  "select * from Orders where OrderID + 0 >= 1000 and OrderID + 0 < 1010 and "
                  "Freight > 20",
                  "Index seek Orders using PrimaryKey"},
        // A value of another type than the column's: the index cannot be
        // searched by it and the table is read.
        IndexCase{"select * from Customers where CustomerID = 4242.0",
                  "select * from Customers where CustomerID + 0 = 4242",
                  "Index seek Customers"},
        IndexCase{"select a.Name, b.Country from Customers as a inner join Customers as b on "
                  "a.Since = b.Since where a.CustomerID = 17",
                  "select a.Name, b.Country from Customers as a inner join Customers as b on "
                  "a.Since = b.Since where a.CustomerID + 0 = 17",
                  "Index seek Customers using PrimaryKey"},
        // Min and Max of a column that leads an index: one end of its
        // entries. A WHERE makes the same aggregate read the table.
        IndexCase{"select max(OrderID) from Orders",
                  "select max(OrderID) from Orders where OrderID + 0 <> 0",
                  "Index last entry Orders using PrimaryKey"},
        IndexCase{"select min(OrderDate) as First from Orders",
                  "select min(OrderDate) as First from Orders where OrderID + 0 <> 0",
                  "Index first entry Orders using OrderDate"},
        IndexCase{"select max(CustomerID) from Orders",
                  "select max(CustomerID) from Orders where OrderID + 0 <> 0",
                  "Index last entry Orders using CustomerID"},
        // Joins that look their inner rows up by an index of the join column
        // give the rows of a hash join (a key that is an expression).
        IndexCase{"select o.OrderID, l.LineID, l.Quantity from Orders as o inner join OrderLines "
                  "as l on o.OrderID = l.OrderID where o.CustomerID = 4242",
                  "select o.OrderID, l.LineID, l.Quantity from Orders as o inner join OrderLines "
                  "as l on o.OrderID = l.OrderID + 0 where o.CustomerID = 4242",
                  "Index join OrderLines using OrderID"},
        IndexCase{"select o.OrderID, l.LineID from Orders as o inner join OrderLines as l on "
                  "o.OrderID / 1 = l.OrderID and l.Quantity > 5 where o.CustomerID = 17",
                  "select o.OrderID, l.LineID from Orders as o inner join OrderLines as l on "
                  "o.OrderID / 1 = l.OrderID + 0 and l.Quantity > 5 where o.CustomerID = 17",
                  "Index join OrderLines using OrderID"},
        // Customers past the last one and customers without orders keep
        // their row, with Nulls.
        IndexCase{"select c.CustomerID, o.OrderID, o.Freight from Customers as c left join Orders "
                  "as o on c.CustomerID = o.CustomerID where c.CustomerID between 49900 and 50010",
                  "select c.CustomerID, o.OrderID, o.Freight from Customers as c left join Orders "
                  "as o on c.CustomerID = o.CustomerID + 0 where c.CustomerID between 49900 and "
                  "50010",
                  "Index join Orders using CustomerID"},
        IndexCase{"select c.Country, count(*), sum(l.Quantity * l.UnitPrice) from (Customers as c "
                  "inner join Orders as o on c.CustomerID = o.CustomerID) inner join OrderLines as "
                  "l on o.OrderID = l.OrderID where c.CustomerID between 100 and 400 group by "
                  "c.Country",
                  "select c.Country, count(*), sum(l.Quantity * l.UnitPrice) from (Customers as c "
                  "inner join Orders as o on c.CustomerID = o.CustomerID + 0) inner join OrderLines "
                  "as l on o.OrderID = l.OrderID + 0 where c.CustomerID between 100 and 400 group "
                  "by c.Country",
                  "Index join OrderLines using OrderID"},
        // A large outer side against a small inner one: hashing the inner
        // table is cheaper.
        IndexCase{"select count(*) from Orders as o inner join Customers as c on o.CustomerID = "
                  "c.CustomerID where c.Country = 'Chile'",
                  "select count(*) from Orders as o inner join Customers as c on o.CustomerID = "
                  "c.CustomerID + 0 where c.Country = 'Chile'",
                  "Hash join"},
        // Conditions no index narrows here: text, one bound, the side of an
        // outer join that gets Nulls.
        IndexCase{"select * from Customers where Country = 'Chile' and CustomerID < 3000",
                  "select * from Customers where Country = 'Chile' and CustomerID + 0 < 3000",
                  "Scan Customers"},
        IndexCase{"select a.CustomerID, b.CustomerID from Customers as a left join Customers as b "
                  "on a.CustomerID = b.CustomerID + 1 where a.CustomerID between 10 and 12 and "
                  "(b.CustomerID = 10 or b.CustomerID is null)",
                  "select a.CustomerID, b.CustomerID from Customers as a left join Customers as b "
                  "on a.CustomerID = b.CustomerID + 1 where a.CustomerID + 0 between 10 and 12 and "
                  "(b.CustomerID = 10 or b.CustomerID is null)",
                  "Scan Customers"}));

// A copy of an Access-written file with its index pages damaged.
class DamagedIndex {
public:
    DamagedIndex(std::size_t page, std::size_t offset, const std::string& bytes)
        : DamagedIndex(kIndexed, [&](std::string& file) {
              file.replace(page * 4096 + offset, bytes.size(), bytes);
          }) {}
    template <class Damage> DamagedIndex(const fs::path& source, Damage&& damage) {
        std::string pattern = (fs::temp_directory_path() / "kelvara-index-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("cannot create a temporary folder");
        folder_ = pattern;
        std::string file = ReadBytes(source);
        damage(file);
        WriteBytes(path(), file);
    }
    ~DamagedIndex() { fs::remove_all(folder_); }
    DamagedIndex(const DamagedIndex&) = delete;
    DamagedIndex& operator=(const DamagedIndex&) = delete;
    fs::path path() const { return folder_ / "damaged.mdb"; }

private:
    fs::path folder_;
};

TEST(DamagedIndexes, AreReadPastToTheDataPages) {
    if (!fs::exists(kIndexed))
        GTEST_SKIP() << "the Access files are not in " << kIndexed.parent_path();
    ExportClient intact;
    intact.open(connectionText(kIndexed.string()));
    std::vector<std::string> ids;
    for (const Row& row : intact.query("select id from Table1"))
        ids.push_back(row.at(0).value_or(""));
    ASSERT_GT(ids.size(), 3u);
    const std::string page(4096, '\x04');
    // Table1's primary key starts on page 28: as another page type, with its
    // entry marks cleared, and with its entries scrambled.
    const struct {
        std::size_t offset;
        std::string bytes;
    } damages[] = {{0, std::string(1, '\x01')}, {27, std::string(453, '\0')}, {480, page.substr(0, 200)}};
    for (const auto& damage : damages) {
        DamagedIndex copy(28, damage.offset, damage.bytes);
        ExportClient client;
        client.open(connectionText(copy.path().string()));
        for (const char* statement : {"select min(id) from Table1", "select max(id) from Table1"}) {
            EXPECT_NE(planOf(client, statement).find("entry Table1"), std::string::npos);
            EXPECT_EQ(client.query(statement), intact.query(statement))
                << "damage at " << damage.offset << ": " << statement;
        }
        for (const std::string& id : {ids.front(), ids[ids.size() / 2], ids.back()}) {
            const std::string statements[][2] = {
                {"select * from Table1 where id = " + id, "Index seek"},
                {"select a.id, b.id, b.data from Table1 as a inner join Table1 as b on a.otherfk1 "
                 "= b.id where a.id = " + id,
                 "Index join Table1"}};
            for (const auto& [statement, plan] : statements) {
                EXPECT_NE(planOf(client, statement).find(plan), std::string::npos) << statement;
                EXPECT_EQ(sorted(client.query(statement)), sorted(intact.query(statement)))
                    << "damage at " << damage.offset << ": " << statement;
            }
        }
    }
}

// TOP n ORDER BY an indexed column reads the first rows in the index's
// order rather than sorting them all: the column's values come in the
// order a sort gives them (ties with the last row included), and the rows
// are those of a sort.
struct OrderCase {
    const char* statement;
    const char* sorted; // the same, sorted by an expression no index gives
    std::size_t keyColumn;
};

std::vector<std::string> columnOf(const std::vector<Row>& rows, std::size_t column) {
    std::vector<std::string> values;
    for (const Row& row : rows)
        values.push_back(row.at(column).value_or("(null)"));
    return values;
}

const OrderCase kOrderCases[] = {
    {"select top 40 * from Orders order by OrderDate",
     "select top 40 * from Orders order by OrderDate + 0", 2},
    {"select top 25 OrderID, ShipCity from Orders order by OrderID",
     "select top 25 OrderID, ShipCity from Orders order by OrderID + 0", 0},
    {"select top 5 CustomerID, Name from Customers order by CustomerID",
     "select top 5 CustomerID, Name from Customers order by CustomerID + 0", 0},
};

void expectIndexOrder(ExportClient& client, ExportClient& reference, bool planned) {
    for (const OrderCase& c : kOrderCases) {
        if (planned) {
            EXPECT_NE(planOf(client, c.statement).find("Index order"), std::string::npos)
                << c.statement << "\n" << planOf(client, c.statement);
            EXPECT_EQ(planOf(client, c.statement).find("Sort"), std::string::npos) << c.statement;
        }
        const std::vector<Row> rows = client.query(c.statement);
        const std::vector<Row> expected = reference.query(c.sorted);
        EXPECT_EQ(columnOf(rows, c.keyColumn), columnOf(expected, c.keyColumn)) << c.statement;
        EXPECT_EQ(sorted(rows), sorted(expected)) << c.statement;
    }
}

TEST(IndexOrder, GivesTheRowsOfASortWithoutSorting) {
    if (!fs::exists(kBenchJoin))
        GTEST_SKIP() << "bench-join.mdb is not in " << kBenchJoin.parent_path();
    ExportClient client;
    client.open(connectionText(kBenchJoin.string()));
    expectIndexOrder(client, client, true);
    // Every row, or the rows WHERE leaves: sorting them is cheaper than
    // reading them out of the table's order.
    for (const char* statement : {"select * from Orders order by OrderDate",
                                  "select top 40 * from Orders where Freight > 20 order by OrderDate"})
        EXPECT_NE(planOf(client, statement).find("Sort"), std::string::npos) << statement;
}

// Two ways an index can hold together page by page and still be wrong:
// every leaf cut off from the next (each walk of a whole index ends after
// its first page, short of the table's rows), or the row pointers of the
// first two entries of every leaf swapped (each entry of a unique index
// still rises, but two rows sit under each other's keys). Checked against
// the table's rows, such an index is passed over: the statements sort, and
// hash instead of looking rows up, and give every row under its own key. A
// range seek, which trusts the leaves it walks, sees a cut chain by the
// leaves' links back and by where the tree says the chain ends.
void cutLeafChains(std::string& file) {
    constexpr std::size_t kPage = 4096;
    constexpr std::size_t kNextLeaf = 16;
    for (std::size_t page = kPage; page + kPage <= file.size(); page += kPage) {
        if (file[page] == '\x04')
            file.replace(page + kNextLeaf, 4, std::string(4, '\0'));
    }
}

void swapFirstRowPointers(std::string& file) {
    constexpr std::size_t kPage = 4096;
    constexpr std::size_t kEntryMask = 27;
    constexpr std::size_t kEntriesStart = 480;
    constexpr std::size_t kPointer = 4;
    for (std::size_t page = kPage; page + kPage <= file.size(); page += kPage) {
        if (file[page] != '\x04')
            continue;
        std::vector<std::size_t> ends; // of the first two entries, from the entries' start
        for (std::size_t bit = 0; bit < 453 * 8 && ends.size() < 2; ++bit) {
            const unsigned maskByte = static_cast<unsigned char>(file[page + kEntryMask + bit / 8]);
            if ((maskByte >> (bit % 8)) & 1U)
                ends.push_back(bit);
        }
        if (ends.size() < 2 || ends[0] < kPointer || ends[1] - ends[0] < kPointer)
            continue;
        const std::size_t first = page + kEntriesStart + ends[0] - kPointer;
        const std::size_t second = page + kEntriesStart + ends[1] - kPointer;
        const std::string pointer = file.substr(first, kPointer);
        file.replace(first, kPointer, file.substr(second, kPointer));
        file.replace(second, kPointer, pointer);
    }
}

// An IN list of any length is searched in the index as sorted keys: a list
// with repeats and values no row has gives the rows of the range it covers.
// A value the index cannot be searched by (a fraction for a whole-number
// column) makes the table be read, with the same rows.
TEST(IndexUse, LongInListsSeekTheIndex) {
    if (!fs::exists(kBenchJoin))
        GTEST_SKIP() << "bench-join.mdb is not in " << kBenchJoin.parent_path();
    std::string list = "99999999, 1500, 1000";
    for (int id = 1000; id < 4000; ++id)
        list += ", " + std::to_string(id);
    ExportClient client;
    client.open(connectionText(kBenchJoin.string()));
    const std::string range = "select * from Orders where CustomerID between 1000 and 3999";
    const std::string listed = "select * from Orders where CustomerID in (" + list + ")";
    EXPECT_NE(planOf(client, listed).find("Index seek Orders using CustomerID (CustomerID in a list of 3003)"),
              std::string::npos)
        << planOf(client, listed);
    const auto expected = sorted(client.query(range));
    ASSERT_GT(expected.size(), 3000u);
    EXPECT_EQ(sorted(client.query(listed)), expected);
    const std::string unsearchable = "select * from Orders where CustomerID in (" + list + ", 0.5)";
    EXPECT_EQ(sorted(client.query(unsearchable)), expected);
}

TEST(IndexOrder, AnIndexOutOfStepWithItsTableIsPassedOver) {
    if (!fs::exists(kBenchJoin))
        GTEST_SKIP() << "bench-join.mdb is not in " << kBenchJoin.parent_path();
    ExportClient intact;
    intact.open(connectionText(kBenchJoin.string()));
    const std::string join = "select count(*), sum(l.Quantity) from Orders as o inner join "
                             "OrderLines as l on o.OrderID = l.OrderID where o.Freight > 990";
    ASSERT_NE(planOf(intact, join).find("Index join OrderLines"), std::string::npos)
        << planOf(intact, join);
    for (void (*damage)(std::string&) : {cutLeafChains, swapFirstRowPointers}) {
        DamagedIndex copy(kBenchJoin, damage);
        ExportClient client;
        client.open(connectionText(copy.path().string()));
        expectIndexOrder(client, intact, true);
        EXPECT_EQ(client.query(join), intact.query(join));
        // A range seek walks the same leaves.
        const char* range = "select count(*) from Orders where OrderID between 1000 and 30000";
        EXPECT_EQ(client.query(range), intact.query(range));
    }
}

} // namespace
} // namespace kelvara::test
