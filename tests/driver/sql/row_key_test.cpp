// Row keys match equal rows and only those: whatever bytes a text holds
// (Chr(0), Chr(31), any byte a separator could be), the values of one row
// never run into the next value's, so DISTINCT, grouping and hash joins
// keep rows apart that differ only in where a column ends.
#include "driver/sql/execute/key_table.hpp"
#include "driver/sql/execute/operators.hpp"
#include "driver/sql/execute/row_key.hpp"
#include "test_rows.hpp"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace kelvara::driver::sql {
namespace {

using namespace test;

std::string keyOf(const Row& row) {
    std::string key;
    for (const Value& value : row)
        appendKey(key, value);
    return key;
}

struct KeyCase {
    const char* what;
    Row a, b;
    bool equal;
};

void PrintTo(const KeyCase& c, std::ostream* os) {
    *os << c.what;
}

std::string withByte(const char* before, char byte, const char* after) {
    return std::string(before) + byte + after;
}

const KeyCase kKeyCases[] = {
    {"Chr(31) moved across a column's end",
     {textValue(withByte("x", '\x1f', "tb")), textValue("c")},
     {textValue("x"), textValue(withByte("b", '\x1f', "tc"))},
     false},
    {"Chr(0) moved across a column's end",
     {textValue(withByte("a", '\0', "tb")), textValue("c")},
     {textValue("a"), textValue(withByte("b", '\0', "tc"))},
     false},
    {"a text holding a Null's tag",
     {textValue("az"), nullValue()},
     {textValue("a"), textValue("z")},
     false},
    {"empty text against Null", {textValue("")}, {nullValue()}, false},
    {"binary moved across a column's end",
     {binaryValue(withByte("x", '\x1f', "b")), binaryValue("c")},
     {binaryValue("x"), binaryValue(withByte("b", '\x1f', "c"))},
     false},
    {"text against binary of the same bytes", {textValue("ab")}, {binaryValue("ab")}, false},
    {"text differing in case only",
     {textValue("Lyon"), textValue("x")},
     {textValue("LYON"), textValue("X")},
     true},
    {"the same number in two types", {integerValue(3)}, {float64Value(3.0)}, true},
    {"0 and -0", {float64Value(0.0)}, {float64Value(-0.0)}, true},
    {"dates of the same second",
     {dateValue(2001, 2, 3, 4, 5, 6)},
     {dateValue(2001, 2, 3, 4, 5, 6)},
     true},
    {"long texts of different lengths",
     {textValue(std::string(300, 'a')), textValue("b")},
     {textValue(std::string(300, 'a') + "b")},
     false},
};

class RowKeys : public ::testing::TestWithParam<KeyCase> {};

TEST_P(RowKeys, MatchOnlyEqualRows) {
    const KeyCase& c = GetParam();
    EXPECT_EQ(keyOf(c.a) == keyOf(c.b), c.equal);
}

INSTANTIATE_TEST_SUITE_P(Cases, RowKeys, ::testing::ValuesIn(kKeyCases));

// Every byte, wherever it stands, keeps two rows apart that differ in where
// their first column ends.
TEST(RowKeyBytes, NoByteJoinsTwoColumns) {
    for (int byte = 0; byte < 256; ++byte) {
        const char c = static_cast<char>(byte);
        for (const std::string& tail : {std::string(), std::string("t"), std::string("tb")}) {
            const Row a{textValue(std::string("x") + c + tail), textValue("c")};
            const Row b{textValue("x"), textValue(std::string(1, c) + tail + "c")};
            EXPECT_NE(keyOf(a), keyOf(b)) << "byte " << byte;
            const Row binaryA{binaryValue(std::string("x") + c + tail), binaryValue("c")};
            const Row binaryB{binaryValue("x"), binaryValue(std::string(1, c) + tail + "c")};
            EXPECT_NE(keyOf(binaryA), keyOf(binaryB)) << "byte " << byte;
        }
    }
}

TEST(KeyTable, NumbersKeysInTheOrderTheyCome) {
    KeyTable table;
    bool added = false;
    for (std::size_t i = 0; i < 1000; ++i) {
        EXPECT_EQ(table.insert("key" + std::to_string(i), added), i);
        EXPECT_TRUE(added);
    }
    EXPECT_EQ(table.insert("key7", added), 7u);
    EXPECT_FALSE(added);
    EXPECT_EQ(table.find("key999"), 999u);
    EXPECT_EQ(table.keyOf(42), "key42");
    EXPECT_EQ(table.find("key1000"), KeyTable::kNotFound);
    EXPECT_EQ(table.find(std::string("key1\0", 5)), KeyTable::kNotFound);
    table.clear();
    EXPECT_EQ(table.find("key7"), KeyTable::kNotFound);
}

// The operators over two rows the old keys merged: 'x' & Chr(31) & 'tb', 'c'
// and 'x', 'b' & Chr(31) & 'tc'.
std::vector<Row> twoRows() {
    return {{textValue(withByte("x", '\x1f', "tb")), textValue("c")},
            {textValue("x"), textValue(withByte("b", '\x1f', "tc"))}};
}

class KeyedOperators : public ::testing::TestWithParam<Budget> {};

TEST_P(KeyedOperators, KeepRowsApartThatOnlySeparatorsWouldJoin) {
    const MemoryBudget budget = GetParam().budget;

    auto distinct = makeDistinct(std::make_unique<RowsOf>(twoRows()), 2, budget);
    EXPECT_EQ(drain(*distinct).size(), 2u);

    auto grouped = countByFirstTwo(twoRows(), budget);
    const auto groups = drain(*grouped);
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0][2].integer, 1);
    EXPECT_EQ(groups[1][2].integer, 1);

    JoinPlan plan;
    plan.leftWidth = plan.rightWidth = 2;
    plan.leftKeys.push_back(inputColumn(0));
    plan.leftKeys.push_back(inputColumn(1));
    plan.rightKeys.push_back(inputColumn(0));
    plan.rightKeys.push_back(inputColumn(1));
    plan.budget = budget;
    // Each row meets itself only.
    auto joined = makeJoin(std::make_unique<RowsOf>(twoRows()), std::make_unique<RowsOf>(twoRows()),
                           std::move(plan));
    const auto pairs = drain(*joined);
    ASSERT_EQ(pairs.size(), 2u);
    for (const Row& pair : pairs) {
        EXPECT_EQ(pair[0].bytes, pair[2].bytes);
        EXPECT_EQ(pair[1].bytes, pair[3].bytes);
    }
}

// A budget of one byte sends every row but the first through spill files.
INSTANTIATE_TEST_SUITE_P(Memory, KeyedOperators,
                         ::testing::Values(Budget{"in memory", {}}, Budget{"spilled", {1}}),
                         [](const ::testing::TestParamInfo<Budget>& param) {
                             return param.param.budget.bytes == 0 ? "InMemory" : "Spilled";
                         });

} // namespace
} // namespace kelvara::driver::sql
