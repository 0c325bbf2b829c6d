// Rows that joins and groupings hold come back as they went in, whatever
// their values, in memory and through spill files; and what they charge to
// the statement's memory is what their packed records take.
#include "driver/core/memory_account.hpp"
#include "driver/core/statement_stop.hpp"
#include "driver/sql/execute/held_rows.hpp"
#include "driver/sql/execute/key_table.hpp"
#include "driver/sql/execute/operators.hpp"
#include "driver/sql/execute/row_key.hpp"
#include "driver/sql/jet/jet_values.hpp"
#include "test_rows.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace kelvara::driver::sql {
namespace {

using namespace test;

struct HeldCase {
    const char* what;
    Value value;
};

std::vector<HeldCase> heldCases() {
    Value extended = Value::ofExtendedDateTime(630'822'816'001'234'567);
    Value negativeZero = float64Value(-0.0);
    return {
        {"Null", nullValue()},
        {"text with Chr(0)", textValue(std::string("a\0b\0", 4))},
        {"empty text", textValue("")},
        // Longer than the largest block of held rows: a block of its own.
        {"long text", textValue(std::string(300'000, 'x') + "end")},
        {"binary with Chr(0) and 0xFF", binaryValue(std::string("\0\xff\x01", 3))},
        {"Decimal", decimalValue(123456789012345678ULL, 4, true)},
        {"GUID", guidValue("{6F9619FF-8B86-D011-B42D-00C04FC964FF}")},
        {"date before 1899", dateValue(1850, 6, 15, 12, 0, 0)},
        {"date with a time", dateValue(2024, 2, 29, 13, 45, 7)},
        {"extended date", extended},
        {"Currency", moneyValue(-9'223'372'036'854'775'807LL)},
        {"Single", float32Value(0.1f)},
        {"Double -0", negativeZero},
        {"Yes", boolValue(true)},
    };
}

// The same value: the same type and the same fields of that type, to the bit.
::testing::AssertionResult sameValue(const Value& got, const Value& expected) {
    if (got.type != expected.type)
        return ::testing::AssertionFailure() << "type " << static_cast<int>(got.type) << " instead of "
                                             << static_cast<int>(expected.type);
    bool same = true;
    switch (expected.type) {
    case Value::Type::Null:
        break;
    case Value::Type::Bool:
        same = got.boolean == expected.boolean;
        break;
    case Value::Type::Integer:
    case Value::Type::Money:
    case Value::Type::ExtendedDateTime:
        same = got.integer == expected.integer;
        break;
    case Value::Type::Float32:
        same = std::memcmp(&got.float32, &expected.float32, sizeof got.float32) == 0;
        break;
    case Value::Type::Float64:
    case Value::Type::DateTime:
        same = std::memcmp(&got.float64, &expected.float64, sizeof got.float64) == 0;
        break;
    case Value::Type::Decimal:
        same = got.decimal.magnitude == expected.decimal.magnitude &&
               got.decimal.negative == expected.decimal.negative &&
               got.decimal.scale == expected.decimal.scale;
        break;
    case Value::Type::Text:
    case Value::Type::Binary:
        same = got.bytes == expected.bytes;
        break;
    case Value::Type::Guid:
        same = got.guid == expected.guid;
        break;
    }
    return same ? ::testing::AssertionSuccess() : ::testing::AssertionFailure() << "another value";
}

// Row i: i, then the value of case i.
std::vector<Row> caseRows() {
    std::vector<Row> rows;
    for (const HeldCase& c : heldCases())
        rows.push_back({integerValue(static_cast<std::int64_t>(rows.size())), c.value});
    return rows;
}

class HeldValues : public ::testing::TestWithParam<Budget> {};

// Each key is held twice: every probe row meets both.
TEST_P(HeldValues, SurviveAHashJoin) {
    JoinPlan plan;
    plan.leftWidth = plan.rightWidth = 2;
    plan.leftKeys.push_back(inputColumn(0));
    plan.rightKeys.push_back(inputColumn(0));
    plan.budget = GetParam().budget;
    std::vector<Row> twice = caseRows();
    for (const Row& row : caseRows())
        twice.push_back(row);
    auto joined = makeJoin(std::make_unique<RowsOf>(caseRows()),
                           std::make_unique<RowsOf>(std::move(twice)), std::move(plan));
    const auto rows = drain(*joined);
    const auto cases = heldCases();
    ASSERT_EQ(rows.size(), 2 * cases.size());
    for (const Row& row : rows) {
        EXPECT_EQ(row[0].integer, row[2].integer);
        const HeldCase& c = cases.at(static_cast<std::size_t>(row[0].integer));
        EXPECT_TRUE(sameValue(row[1], c.value)) << c.what << ", probe side";
        EXPECT_TRUE(sameValue(row[3], c.value)) << c.what << ", build side";
    }
}

// Every probe row reads the held rows again from the first.
TEST_P(HeldValues, SurviveACrossJoin) {
    JoinPlan plan;
    plan.leftWidth = 1;
    plan.rightWidth = 2;
    plan.budget = GetParam().budget;
    auto joined = makeJoin(std::make_unique<RowsOf>(std::vector<Row>{{integerValue(7)}, {integerValue(8)}}),
                           std::make_unique<RowsOf>(caseRows()), std::move(plan));
    const auto rows = drain(*joined);
    const auto cases = heldCases();
    ASSERT_EQ(rows.size(), 2 * cases.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const HeldCase& c = cases[i % cases.size()];
        EXPECT_EQ(rows[i][0].integer, i < cases.size() ? 7 : 8);
        EXPECT_EQ(rows[i][1].integer, static_cast<std::int64_t>(i % cases.size())) << c.what;
        EXPECT_TRUE(sameValue(rows[i][2], c.value)) << c.what;
    }
}

TEST_P(HeldValues, SurviveAsGroupKeys) {
    auto grouped = countByFirstTwo(caseRows(), GetParam().budget);
    const auto groups = drain(*grouped);
    const auto cases = heldCases();
    ASSERT_EQ(groups.size(), cases.size());
    for (std::size_t i = 0; i < groups.size(); ++i) {
        EXPECT_EQ(groups[i][0].integer, static_cast<std::int64_t>(i));
        EXPECT_TRUE(sameValue(groups[i][1], cases[i].value)) << cases[i].what;
        EXPECT_EQ(groups[i][2].integer, 1) << cases[i].what;
    }
}

// Each group of one row: First, Last, Min and Max keep its value.
TEST_P(HeldValues, SurviveAsTheValuesOfAggregates) {
    std::vector<BoundExprPtr> keys;
    keys.push_back(inputColumn(0));
    std::vector<AggregateCall> calls;
    for (AggregateKind kind :
         {AggregateKind::First, AggregateKind::Last, AggregateKind::Min, AggregateKind::Max}) {
        AggregateCall call;
        call.kind = kind;
        call.argument = inputColumn(1);
        calls.push_back(std::move(call));
    }
    auto grouped = makeAggregate(std::make_unique<RowsOf>(caseRows()), std::move(keys),
                                 std::move(calls), GetParam().budget);
    const auto groups = drain(*grouped);
    const auto cases = heldCases();
    ASSERT_EQ(groups.size(), cases.size());
    for (std::size_t i = 0; i < groups.size(); ++i) {
        for (std::size_t column = 1; column <= 4; ++column)
            EXPECT_TRUE(sameValue(groups[i][column], cases[i].value)) << cases[i].what << ", " << column;
    }
}

// A budget of one byte sends every row through spill files.
INSTANTIATE_TEST_SUITE_P(Memory, HeldValues,
                         ::testing::Values(Budget{"in memory", {}}, Budget{"spilled", {1}}),
                         [](const ::testing::TestParamInfo<Budget>& param) {
                             return param.param.budget.bytes == 0 ? "InMemory" : "Spilled";
                         });

// Sum keeps its running value exact across rows, whatever its type.
TEST(HeldAggregates, SumKeepsItsRunningValue) {
    const std::vector<Value> numbers = {decimalValue(123456789012345678ULL, 4, true),
                                        moneyValue(9'000'000'000'000'000LL), float64Value(0.1),
                                        integerValue(2'000'000'000), dateValue(1850, 6, 15, 12)};
    std::vector<Row> rows;
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        for (int copy = 0; copy < 3; ++copy)
            rows.push_back({integerValue(static_cast<std::int64_t>(i)), numbers[i]});
    }
    std::vector<BoundExprPtr> keys;
    keys.push_back(inputColumn(0));
    std::vector<AggregateCall> calls(1);
    calls[0].kind = AggregateKind::Sum;
    calls[0].argument = inputColumn(1);
    auto grouped = makeAggregate(std::make_unique<RowsOf>(rows), std::move(keys), std::move(calls));
    const auto groups = drain(*grouped);
    ASSERT_EQ(groups.size(), numbers.size());
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        const Value& v = numbers[i];
        const Value twice = arithmetic(ast::BinaryOp::Add, numericOperand(v), v);
        EXPECT_TRUE(sameValue(groups[i][1], arithmetic(ast::BinaryOp::Add, twice, v))) << i;
    }
}

// 10,000 rows of a Long and an eight-letter text: 19 bytes packed, where
// as Values they took 40 for the row and 104 for each value.
TEST(HeldRowsMemory, ChargesWhatThePackedRowsTake) {
    constexpr std::size_t kRows = 10'000;
    std::vector<Row> rows;
    for (std::size_t i = 0; i < kRows; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "row%05zu", i);
        rows.push_back({integerValue(static_cast<std::int64_t>(i)), textValue(name)});
    }
    std::string record;
    packRow(rows.front(), 2, record);
    ASSERT_EQ(record.size(), 19u);

    StopFlag flag;
    const auto account = std::make_shared<MemoryAccount>(std::uint64_t{64} << 20);
    RunningStatement running{flag, 0, nullptr, account.get()};
    const EvalContext root;

    JoinPlan crossPlan;
    crossPlan.leftWidth = 1;
    crossPlan.rightWidth = 2;
    auto cross = makeJoin(std::make_unique<RowsOf>(std::vector<Row>{{integerValue(0)}}),
                          std::make_unique<RowsOf>(rows), std::move(crossPlan));
    cross->open(root);
    EXPECT_GE(account->used(), kRows * record.size());
    EXPECT_LE(account->used(), kRows * record.size() + RowArena::kLargestBlock);
    cross.reset();
    EXPECT_EQ(account->used(), 0u);

    // A hash join holds the key table besides, and per row the link to the
    // next row of its key and its key's place in the list of keys (which
    // grows by doubling).
    JoinPlan hashPlan;
    hashPlan.leftWidth = hashPlan.rightWidth = 2;
    hashPlan.leftKeys.push_back(inputColumn(0));
    hashPlan.rightKeys.push_back(inputColumn(0));
    auto hashed = makeJoin(std::make_unique<RowsOf>(std::vector<Row>{rows.front()}),
                           std::make_unique<RowsOf>(rows), std::move(hashPlan));
    hashed->open(root);
    KeyTable keys;
    for (const Row& row : rows) {
        std::string key;
        appendKey(key, row[0]);
        bool added = false;
        keys.insert(key, added);
    }
    ASSERT_GE(account->used(), keys.footprint());
    const std::size_t rowsHeld = account->used() - keys.footprint();
    const std::size_t perRow = record.size() + sizeof(void*);
    EXPECT_GE(rowsHeld, kRows * perRow);
    EXPECT_LE(rowsHeld, kRows * (perRow + 2 * 2 * sizeof(void*)) + RowArena::kLargestBlock);
}

// TOP n PERCENT holds every row to count them: within the statement's
// memory, and beyond it in a temporary file, from which they come back whole.
TEST(HeldRowsMemory, TopPercentHoldsItsRowsWithinTheLimit) {
    constexpr std::size_t kRows = 40'000;
    std::vector<Row> rows;
    for (std::size_t i = 0; i < kRows; ++i)
        rows.push_back({integerValue(static_cast<std::int64_t>(i)),
                        textValue("row " + std::to_string(i) + std::string(40, '.'))});

    StopFlag flag;
    constexpr std::uint64_t kLimit = 1 << 20; // half of what the rows take packed
    const auto account = std::make_shared<MemoryAccount>(kLimit);
    RunningStatement running{flag, 0, nullptr, account.get()};
    auto top = makeTop(std::make_unique<RowsOf>(rows), 50, true, {});
    const auto half = drain(*top);
    ASSERT_EQ(half.size(), kRows / 2);
    for (std::size_t i = 0; i < half.size(); ++i) {
        ASSERT_EQ(half[i][0].integer, static_cast<std::int64_t>(i));
        ASSERT_EQ(half[i][1].bytes, rows[i][1].bytes);
    }
    EXPECT_GT(account->peak(), kLimit / 2);
    EXPECT_LE(account->peak(), kLimit + SpillFile::kBufferBytes);
}

} // namespace
} // namespace kelvara::driver::sql
