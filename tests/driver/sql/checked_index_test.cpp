// The check of an index against its table's rows, on the benchmark file's
// orders (half a million rows, pointers over thousands of pages): a sound
// index is trusted with every entry, and a check stopped on the way ends
// with the statement's own error and leaves nothing behind, so that the
// next statement checks the index again rather than pass it over.
#include "driver/core/database.hpp"
#include "driver/core/error.hpp"
#include "driver/core/statement_stop.hpp"
#include "driver/sql/execute/checked_index.hpp"

#include <gtest/gtest.h>

#include <filesystem>

namespace kelvara::driver::sql {
namespace {

namespace fs = std::filesystem;

const fs::path kBenchJoin = fs::path(KELVARA_SHARED_DIR) / "fixtures" / "bench-join.mdb";

std::size_t indexNamed(const TableReader& table, const std::string& name) {
    for (std::size_t i = 0; i < table.indexes().size(); ++i) {
        if (table.indexes()[i].name == name)
            return i;
    }
    ADD_FAILURE() << "no index " << name;
    return 0;
}

TEST(CheckedIndex, AStoppedCheckIsNotKeptAndTheNextOneTrustsASoundIndex) {
    if (!fs::exists(kBenchJoin))
        GTEST_SKIP() << "bench-join.mdb is not in " << kBenchJoin.parent_path();
    auto database = Database::open(kBenchJoin.string(), "");
    auto orders = database->openTable("Orders");
    const std::size_t byCustomer = indexNamed(*orders, "CustomerID");
    StopFlag cancelled;
    {
        const RunningStatement running(cancelled, 0);
        cancelled.raise();
        try {
            const IndexCheck check = checkIndex(*orders, byCustomer);
            ADD_FAILURE() << "checked the index instead: " << check.damage;
        } catch (const DriverError& error) {
            EXPECT_STREQ(error.sqlstate(), "HY008");
        }
    }
    for (const std::size_t index : {byCustomer, indexNamed(*orders, "PrimaryKey")}) {
        const IndexCheck check = checkIndex(*orders, index);
        ASSERT_TRUE(check.index) << check.damage;
        EXPECT_EQ(check.damage, "");
        EXPECT_EQ(check.index->entries.rows.size(), 500000u);
        EXPECT_GT(check.index->tablePages, 1000u);
        // The table is left rewound: its first row comes next.
        ASSERT_TRUE(orders->next());
    }
}

} // namespace
} // namespace kelvara::driver::sql
