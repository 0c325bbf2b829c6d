// SQLCancel from a second thread and the query timeout stop a long
// statement in whichever operator it is busy, and the connection goes on.
#include "tests/support/shared_files.hpp"
#include "statement_fixture.hpp"

#include <chrono>
#include <filesystem>
#include <future>
#include <thread>

namespace kelvara::test {
namespace {

namespace fs = std::filesystem;

const fs::path kBenchJoin = fs::path(KELVARA_SHARED_DIR) / "fixtures" / "bench-join.mdb";

class LongStatement : public StatementOn {
protected:
    std::string databasePath() const override { return kBenchJoin.string(); }
    void SetUp() override {
        if (!fs::exists(kBenchJoin))
            GTEST_SKIP() << "bench-join.mdb is not in " << kBenchJoin.parent_path();
        StatementOn::SetUp();
    }

    // Executes and fetches every row; the SQLSTATE that ended it, "" at the end of the rows.
    std::string runToTheEnd(const std::string& statement) {
        std::string text = statement;
        if (!SQL_SUCCEEDED(SQLExecDirect(stmt, reinterpret_cast<SQLCHAR*>(text.data()), SQL_NTS)))
            return firstState();
        SQLRETURN rc = SQL_SUCCESS;
        while (SQL_SUCCEEDED(rc = SQLFetch(stmt))) {
        }
        const std::string state = rc == SQL_NO_DATA ? "" : firstState();
        SQLFreeStmt(stmt, SQL_CLOSE);
        return state;
    }

    void expectTheConnectionWorks() {
        ASSERT_EQ(run("SELECT Count(*) FROM Customers"), SQL_SUCCESS) << firstState();
        EXPECT_EQ(readAll(), (std::vector<std::vector<std::string>>{{"50000"}}));
    }
};

class Cancel : public LongStatement, public ::testing::WithParamInterface<const char*> {};

TEST_P(Cancel, FromASecondThreadEndsTheStatementWithHY008) {
    auto running = std::async(std::launch::async, [&] { return runToTheEnd(GetParam()); });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(SQLCancel(stmt), SQL_SUCCESS);
    // Bounded: a statement that does not stop fails here rather than hang.
    ASSERT_EQ(running.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    EXPECT_EQ(running.get(), "HY008");
    expectTheConnectionWorks();
}

INSTANTIATE_TEST_SUITE_P(
    Operators, Cancel,
    ::testing::Values(
        // Sorting and merging what spilled.
        "SELECT * FROM Orders, OrderLines ORDER BY OrderLines.UnitPrice, Orders.Freight",
        // A scan whose condition holds for no row of a nested-loop join.
        "SELECT * FROM OrderLines, Orders WHERE OrderLines.Quantity + Orders.Freight < 0",
        // Grouping.
        "SELECT Orders.ShipCity, Count(*) FROM Orders, OrderLines GROUP BY Orders.ShipCity",
        // A hash join that gives billions of rows to count.
        "SELECT Count(*) FROM OrderLines AS a INNER JOIN OrderLines AS b ON a.Quantity = b.Quantity",
        // An index join under a cross join.
        "SELECT Count(*) FROM Customers, Orders INNER JOIN OrderLines "
        "ON Orders.OrderID = OrderLines.OrderID",
        // Functions over long texts.
        "SELECT Max(Len(Replace(String(60000, 'x') & ShipCity, 'x', 'yy'))) FROM Orders"));

TEST_F(LongStatement, QueryTimeoutEndsTheStatementWithHYT00) {
    setStmt(SQL_ATTR_QUERY_TIMEOUT, 1);
    EXPECT_EQ(runToTheEnd("SELECT * FROM Orders, OrderLines ORDER BY OrderLines.UnitPrice, "
                          "Orders.Freight"),
              "HYT00");
    setStmt(SQL_ATTR_QUERY_TIMEOUT, 0);
    expectTheConnectionWorks();
}

TEST_F(LongStatement, CancelWithNothingRunningChangesNothing) {
    EXPECT_EQ(SQLCancel(stmt), SQL_SUCCESS);
    expectTheConnectionWorks();
}

// A statement whose sort outgrows 1 MB of memory and 2 MB of temporary files.
class SpillLimited : public LongStatement {
protected:
    // The attributes follow the file's name in the connection string.
    std::string databasePath() const override {
        return kBenchJoin.string() + ";MemoryLimit=1;SpillLimit=2";
    }
};

TEST_F(SpillLimited, PastTheSpillLimitTheStatementFailsWithHY001NamingIt) {
    EXPECT_EQ(runToTheEnd("SELECT * FROM Orders ORDER BY ShipCity, Freight"), "HY001");
    EXPECT_NE(diagnosticsOf(SQL_HANDLE_STMT, stmt).text.find("spill limit of 2 MB"),
              std::string::npos)
        << diagnosticsOf(SQL_HANDLE_STMT, stmt).text;
    expectTheConnectionWorks();
}

// The memory limit holds for the statement as a whole, from its text on: a
// list of constants that would need more than 1 MB fails, naming the limit.
TEST_F(SpillLimited, AnInListPastTheMemoryLimitFailsWithHY001NamingIt) {
    std::string list = "0";
    for (int i = 1; i < 100000; ++i)
        list += ", " + std::to_string(i);
    EXPECT_EQ(runToTheEnd("SELECT Count(*) FROM Orders WHERE Freight IN (" + list + ")"), "HY001");
    EXPECT_NE(diagnosticsOf(SQL_HANDLE_STMT, stmt).text.find("limit of 1 MB (MemoryLimit)"),
              std::string::npos)
        << diagnosticsOf(SQL_HANDLE_STMT, stmt).text;
    expectTheConnectionWorks();
}

} // namespace
} // namespace kelvara::test
