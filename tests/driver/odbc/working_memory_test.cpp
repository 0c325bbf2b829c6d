// Statements whose sorts, groupings, DISTINCT, UNION and hash joins outgrow
// the connection's working memory spill to temporary files and still give
// the rows they give in memory, as do the rows a scrollable cursor keeps;
// the files are never visible in $TMPDIR.
#include "odbc_client.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <unistd.h>

namespace kelvara::test {
namespace {

namespace fs = std::filesystem;

const fs::path kBenchFile = fs::path(KELVARA_SHARED_DIR) / "fixtures" / "bench.mdb";

std::vector<Row> run(const std::string& connectExtra, const std::string& statement) {
    ExportClient client;
    client.open(connectionText(kBenchFile.string()) + connectExtra);
    return client.query(statement);
}

struct SpillCase {
    const char* statement;
    bool ordered; // the statement fixes the order of every row
};

class WorkingMemory : public ::testing::TestWithParam<SpillCase> {};

// 1 MB holds a small part of Sales_10k (10,000 rows), so every one of these
// spills; the default 64 MB holds all of it.
TEST_P(WorkingMemory, SpillingGivesTheRowsOfMemory) {
    if (!fs::exists(kBenchFile))
        GTEST_SKIP() << "bench.mdb is not in " << kBenchFile.parent_path();
    const SpillCase& c = GetParam();
    std::vector<Row> inMemory = run("", c.statement);
    std::vector<Row> spilled = run(";MemoryLimit=1", c.statement);
    ASSERT_FALSE(inMemory.empty());
    if (!c.ordered) {
        std::sort(inMemory.begin(), inMemory.end());
        std::sort(spilled.begin(), spilled.end());
    }
    ASSERT_EQ(spilled.size(), inMemory.size());
    EXPECT_TRUE(spilled == inMemory);
}

INSTANTIATE_TEST_SUITE_P(
    Statements, WorkingMemory,
    ::testing::Values(
        // Stable: rows with the same Region keep the table's order.
        SpillCase{"select * from Sales_10k order by Region", true},
        SpillCase{"select ID, Customer from Sales_10k order by Customer desc, ID", true},
        SpillCase{"select Customer & '', Region from Sales_10k order by 1, ID", true},
        SpillCase{"select ID, count(*), first(Customer), last(Comment), sum(Quantity) "
                  "from Sales_10k group by ID",
                  true},
        SpillCase{"select Customer, Region, count(*) from Sales_10k group by Customer, Region", true},
        SpillCase{"select distinct Customer, Region, Quantity from Sales_10k", true},
        SpillCase{"select ID from Sales_10k union select ID + 5000 from Sales_10k", true},
        SpillCase{"select a.ID, b.Customer from Sales_10k as a inner join Sales_10k as b "
                  "on a.ID = b.ID",
                  false},
        SpillCase{"select a.ID, b.ID from Sales_10k as a left join Sales_10k as b "
                  "on a.ID = b.ID + 2500 and b.Quantity > 3",
                  false},
        SpillCase{"select a.ID, b.ID from Sales_10k as a right join Sales_10k as b "
                  "on a.ID + 2500 = b.ID",
                  false},
        // A cross join reads its inner side again from a file.
        SpillCase{"select a.ID, b.* from (select ID from Sales_10k where ID < 3) as a, "
                  "Sales_10k as b",
                  false},
        SpillCase{"select a.ID, b.ID, b.Customer from (select ID, Quantity from Sales_10k "
                  "where ID < 5) as a, Sales_10k as b where b.Quantity > a.Quantity",
                  false}));

// A folder of its own as $TMPDIR for as long as it lives: the old $TMPDIR
// comes back and the folder goes, also when an assertion ends the test early.
class PrivateTmpdir {
public:
    PrivateTmpdir() {
        std::string pattern = (fs::temp_directory_path() / "kelvara-spill-test-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr)
            return;
        path_ = pattern;
        if (const char* before = std::getenv("TMPDIR"))
            saved_ = before;
        setenv("TMPDIR", path_.c_str(), 1);
    }
    ~PrivateTmpdir() {
        if (path_.empty())
            return;
        if (saved_)
            setenv("TMPDIR", saved_->c_str(), 1);
        else
            unsetenv("TMPDIR");
        fs::remove_all(path_);
    }
    PrivateTmpdir(const PrivateTmpdir&) = delete;
    PrivateTmpdir& operator=(const PrivateTmpdir&) = delete;

    // Empty when the folder could not be made.
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
    std::optional<std::string> saved_;
};

// Whether some open file descriptor of this process lies in `folder`.
bool holdsFileIn(const fs::path& folder) {
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        const fs::path target = fs::read_symlink(entry.path(), error);
        if (!error && target.string().rfind(folder.string(), 0) == 0)
            return true;
    }
    return false;
}

TEST(WorkingMemoryFiles, AreNeverNamedAndCloseWithTheStatement) {
    if (!fs::exists(kBenchFile))
        GTEST_SKIP() << "bench.mdb is not in " << kBenchFile.parent_path();
    const PrivateTmpdir tmpdir;
    ASSERT_FALSE(tmpdir.path().empty());
    const fs::path& folder = tmpdir.path();

    ExportClient client;
    client.open(connectionText(kBenchFile.string()) + ";MemoryLimit=1");
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    ASSERT_TRUE(SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, client.connection(), &stmt)));
    const std::string sql = "select * from Sales_10k order by Comment";
    ASSERT_TRUE(SQL_SUCCEEDED(SQLExecDirect(
        stmt, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql.c_str())), SQL_NTS)));
    ASSERT_TRUE(SQL_SUCCEEDED(SQLFetch(stmt)));
    EXPECT_TRUE(holdsFileIn(folder)) << "the sort did not spill into " << folder;
    EXPECT_TRUE(fs::is_empty(folder)) << "a spill file has a name";
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    EXPECT_FALSE(holdsFileIn(folder)) << "a spill file outlived its statement";

}

TEST(WorkingMemorySetting, IsAConnectionAttributeAndAConnectionStringKey) {
    if (!fs::exists(kBenchFile))
        GTEST_SKIP() << "bench.mdb is not in " << kBenchFile.parent_path();
    const SQLINTEGER memoryLimit = SQL_DRIVER_CONN_ATTR_BASE + 1;
    ExportClient client;
    const ConnectAnswers answers = client.open(connectionText(kBenchFile.string()) + ";MemoryLimit=8");
    EXPECT_NE(answers.completedConnection.find("MemoryLimit=8"), std::string::npos);
    SQLULEN megabytes = 0;
    ASSERT_TRUE(SQL_SUCCEEDED(SQLGetConnectAttr(client.connection(), memoryLimit, &megabytes, 0, nullptr)));
    EXPECT_EQ(megabytes, 8u);
    ASSERT_TRUE(SQL_SUCCEEDED(SQLSetConnectAttr(client.connection(), memoryLimit,
                                                reinterpret_cast<SQLPOINTER>(SQLULEN{2}), 0)));
    ASSERT_TRUE(SQL_SUCCEEDED(SQLGetConnectAttr(client.connection(), memoryLimit, &megabytes, 0, nullptr)));
    EXPECT_EQ(megabytes, 2u);
    EXPECT_EQ(SQLSetConnectAttr(client.connection(), memoryLimit, nullptr, 0), SQL_ERROR);

    for (const char* wrong : {"0", "-5", "lots", "12MB"}) {
        ExportClient refused;
        try {
            refused.open(connectionText(kBenchFile.string()) + ";MemoryLimit=" + wrong);
            ADD_FAILURE() << "MemoryLimit=" << wrong << " was taken";
        } catch (const DbError& error) {
            EXPECT_TRUE(error.has("HY024")) << wrong << ": " << error.text;
        }
    }
}

// Every column of the current row in its character form.
std::vector<std::string> rowText(SQLHSTMT stmt) {
    SQLSMALLINT count = 0;
    SQLNumResultCols(stmt, &count);
    std::vector<std::string> row;
    for (SQLUSMALLINT c = 1; c <= static_cast<SQLUSMALLINT>(count); ++c) {
        std::string text(65536, '\0');
        SQLLEN length = 0;
        SQLGetData(stmt, c, SQL_C_CHAR, text.data(), static_cast<SQLLEN>(text.size()), &length);
        row.push_back(length == SQL_NULL_DATA ? "<null>" : text.c_str());
    }
    return row;
}

// A static cursor keeps the rows it has read; those beyond 1 MB go to a
// temporary file, and scrolling back to them reads them from there.
TEST(WorkingMemoryFiles, ScrollableCursorKeepsItsRowsBeyondTheLimitInAFile) {
    if (!fs::exists(kBenchFile))
        GTEST_SKIP() << "bench.mdb is not in " << kBenchFile.parent_path();
    const std::string sql = "select * from Sales_10k";
    std::vector<std::vector<std::string>> expected;
    {
        ExportClient client;
        client.open(connectionText(kBenchFile.string()));
        SQLHSTMT stmt = SQL_NULL_HSTMT;
        ASSERT_TRUE(SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, client.connection(), &stmt)));
        ASSERT_TRUE(SQL_SUCCEEDED(SQLExecDirect(
            stmt, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql.c_str())), SQL_NTS)));
        while (SQL_SUCCEEDED(SQLFetch(stmt)))
            expected.push_back(rowText(stmt));
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    }
    ASSERT_EQ(expected.size(), 10000u);

    const PrivateTmpdir tmpdir;
    ASSERT_FALSE(tmpdir.path().empty());
    const fs::path& folder = tmpdir.path();

    ExportClient client;
    client.open(connectionText(kBenchFile.string()) + ";MemoryLimit=1");
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    ASSERT_TRUE(SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, client.connection(), &stmt)));
    ASSERT_TRUE(SQL_SUCCEEDED(SQLSetStmtAttr(
        stmt, SQL_ATTR_CURSOR_TYPE, reinterpret_cast<SQLPOINTER>(SQL_CURSOR_STATIC), 0)));
    ASSERT_TRUE(SQL_SUCCEEDED(SQLExecDirect(
        stmt, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql.c_str())), SQL_NTS)));
    ASSERT_EQ(SQLFetchScroll(stmt, SQL_FETCH_LAST, 0), SQL_SUCCESS);
    EXPECT_EQ(rowText(stmt), expected.back());
    EXPECT_TRUE(holdsFileIn(folder)) << "the cursor kept every row in memory";
    EXPECT_TRUE(fs::is_empty(folder)) << "a spill file has a name";
    // Rows in memory, in the file, and back and forth between them.
    for (const SQLLEN row : {1, 2, 5000, 9999, 3, 10000, 4999}) {
        ASSERT_EQ(SQLFetchScroll(stmt, SQL_FETCH_ABSOLUTE, row), SQL_SUCCESS) << row;
        EXPECT_EQ(rowText(stmt), expected[static_cast<std::size_t>(row - 1)]) << row;
    }
    ASSERT_EQ(SQLFetchScroll(stmt, SQL_FETCH_PRIOR, 0), SQL_SUCCESS);
    EXPECT_EQ(rowText(stmt), expected[4997]);
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    EXPECT_FALSE(holdsFileIn(folder)) << "a spill file outlived its statement";

    // A forward-only cursor fetching blocks larger than the limit keeps
    // each block only until the next. Rows are kept packed, so each carries
    // a long text to make a block of them larger than the limit.
    const std::string padded = "select ID, String(400, 'x') as Padding from Sales_10k";
    ASSERT_TRUE(SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, client.connection(), &stmt)));
    constexpr SQLULEN kBlock = 4000;
    std::vector<SQLINTEGER> ids(kBlock);
    std::vector<SQLLEN> indicators(kBlock);
    ASSERT_TRUE(SQL_SUCCEEDED(
        SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(kBlock), 0)));
    SQLULEN fetched = 0;
    ASSERT_TRUE(SQL_SUCCEEDED(SQLSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0)));
    ASSERT_TRUE(SQL_SUCCEEDED(
        SQLBindCol(stmt, 1, SQL_C_SLONG, ids.data(), sizeof(SQLINTEGER), indicators.data())));
    ASSERT_TRUE(SQL_SUCCEEDED(SQLExecDirect(
        stmt, reinterpret_cast<SQLCHAR*>(const_cast<char*>(padded.c_str())), SQL_NTS)));
    std::size_t start = 0;
    while (SQL_SUCCEEDED(SQLFetch(stmt))) {
        if (start == 0) {
            EXPECT_TRUE(holdsFileIn(folder)) << "a block beyond the limit stayed in memory";
        }
        for (std::size_t i = 0; i < fetched; i += 999)
            EXPECT_EQ(std::to_string(ids[i]), expected[start + i][0]) << start + i;
        start += fetched;
    }
    EXPECT_EQ(start, expected.size());
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);

}

} // namespace
} // namespace kelvara::test
