// One memory account per execution: what one collection holds, the others
// cannot; a collection past what is left spills (resize refuses) or fails
// with HY001 naming the limit.
#include "driver/core/error.hpp"
#include "driver/core/statement_stop.hpp"

#include <gtest/gtest.h>

#include <memory>

namespace kelvara::driver {
namespace {

constexpr std::size_t kKilobyte = 1024;

class MemoryAccountTest : public ::testing::Test {
protected:
    StopFlag flag;
    std::shared_ptr<MemoryAccount> account = std::make_shared<MemoryAccount>(1024 * kKilobyte);
    RunningStatement running{flag, 0, nullptr, account.get()};
};

TEST_F(MemoryAccountTest, CollectionsShareTheStatementsLimit) {
    MemoryHold sort;
    MemoryHold table;
    EXPECT_TRUE(sort.resize(700 * kKilobyte));
    EXPECT_FALSE(table.resize(400 * kKilobyte)); // would pass 1 MB together
    EXPECT_EQ(table.held(), 0u);
    EXPECT_TRUE(table.resize(300 * kKilobyte));
    EXPECT_EQ(account->used(), 1000 * kKilobyte);
    sort.release(); // a sort that spilled gives its memory back
    EXPECT_TRUE(table.resize(900 * kKilobyte));
    EXPECT_EQ(account->used(), 900 * kKilobyte);
}

TEST_F(MemoryAccountTest, EveryCollectionMayHoldItsFloorWhenTheAccountIsSpent) {
    MemoryHold big;
    ASSERT_TRUE(big.resize(1024 * kKilobyte));
    MemoryHold small;
    EXPECT_TRUE(small.resize(MemoryHold::kFloor));
    EXPECT_FALSE(small.resize(MemoryHold::kFloor + 1));
    EXPECT_EQ(account->peak(), 1024 * kKilobyte + MemoryHold::kFloor);
}

TEST_F(MemoryAccountTest, WhatCannotSpillFailsWithHY001NamingTheLimit) {
    MemoryHold other;
    ASSERT_TRUE(other.resize(900 * kKilobyte));
    MemoryHold list;
    try {
        list.require(300 * kKilobyte, "The IN list");
        ADD_FAILURE() << "no error";
    } catch (const DriverError& error) {
        EXPECT_EQ(error.sqlstate(), "HY001");
        EXPECT_NE(std::string(error.what()).find("The IN list needs 307200 more bytes"), std::string::npos)
            << error.what();
        EXPECT_NE(std::string(error.what()).find("memory limit of 1 MB (MemoryLimit) leaves 126976"),
                  std::string::npos)
            << error.what();
    }
    EXPECT_THROW(checkValueSize(200 * kKilobyte), DriverError); // a text built by a function
    EXPECT_NO_THROW(checkValueSize(100 * kKilobyte));
}

TEST(MemoryHoldOutsideAStatement, OnlyItsOwnLimitBoundsIt) {
    MemoryHold bounded(64 * kKilobyte);
    EXPECT_TRUE(bounded.resize(64 * kKilobyte));
    EXPECT_FALSE(bounded.resize(65 * kKilobyte));
    MemoryHold unbounded;
    EXPECT_TRUE(unbounded.resize(std::size_t{1} << 40));
}

} // namespace
} // namespace kelvara::driver
