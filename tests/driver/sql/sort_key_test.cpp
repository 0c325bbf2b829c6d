// Sort keys encoded as bytes order rows exactly as comparing the decoded
// values does (Nulls lowest, text without regard to case with accents
// beside their base letter, numbers and dates by value, DESC reversed), and
// the external sorter built on them gives the order of a stable sort by
// values, in memory and when it spills.
#include "driver/sql/execute/external_sort.hpp"
#include "driver/sql/execute/sort_key.hpp"
#include "test_rows.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>

namespace kelvara::driver::sql {
namespace {

using namespace test;

// The order the sort promises is the one the values give: sortOrder and
// rowBefore, which the sort falls back to where a key has no byte form.

std::string keyOf(const Value& value, bool descending) {
    SortKeyEncoder encoder({SortKey{0, descending}});
    std::string key;
    EXPECT_TRUE(encoder.append(Row{value}, key));
    return key;
}

int sign(int n) {
    return (n > 0) - (n < 0);
}

int byteOrder(const std::string& a, const std::string& b) {
    const int order = std::memcmp(a.data(), b.data(), std::min(a.size(), b.size()));
    if (order != 0)
        return sign(order);
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

Value extendedDate(std::int64_t ticks) {
    return Value::ofExtendedDateTime(ticks);
}

Value guid(std::uint8_t first, std::uint8_t last) {
    Value v = guidValue("{00000000-0000-0000-0000-000000000000}");
    v.guid.front() = first;
    v.guid.back() = last;
    return v;
}

struct KindCase {
    const char* kind;
    std::vector<Value> values; // of one type each, Null among them
};

void PrintTo(const KindCase& c, std::ostream* os) {
    *os << c.kind;
}

constexpr double kInf = std::numeric_limits<double>::infinity();

const KindCase kKinds[] = {
    {"text",
     {nullValue(), textValue(""), textValue(" "), textValue("a"), textValue("A"), textValue("ab"),
      textValue("aB"), textValue("abc"), textValue("b"), textValue("e"), textValue("E"),
      textValue("\xC3\xA9"), textValue("\xC3\x89"), textValue("\xC3\xA8"), textValue("f"),
      textValue("\xC3\x89mile"), textValue("emile"), textValue("Emile"), textValue("emilf"),
      textValue("e\xC3\xA9"), textValue("\xC3\xA9" "e"), textValue("ee"), textValue("\xC3\xA9\xC3\xA9"),
      textValue("e\xC3\xA9z"), textValue("\xC3\xA9" "ez"), textValue("\xC3\xA9" "f"),
      textValue("r\xC3\xA9sum\xC3\xA9"), textValue("resume"), textValue("R\xC3\xA9sume"),
      textValue(std::string("a\0b", 3)), textValue(std::string("a\0", 2)), textValue("a\x01"),
      textValue("\xC3\x9F"), textValue("ss"), textValue("\xC3\xA6"), textValue("ae"),
      textValue("\xC5\x81" "odz"), textValue("lodz"), textValue("\xC5\x82" "odz"),
      textValue("\xC3\xBF"), textValue("\xC5\xB8"), textValue("y"), textValue("z"),
      textValue("\xCE\xA9"), textValue("\xCF\x89"), textValue("\xD0\x96"), textValue("\xD0\xB6"),
      textValue("\xE4\xB8\xAD"), textValue("\xF0\x9F\x98\x80"), textValue("\xFF"), textValue("a\xC3"),
      textValue("a\xFF"), textValue("_"), textValue("["), textValue("9"), textValue("10")}},
    {"integer",
     {nullValue(), integerValue(std::numeric_limits<std::int64_t>::min()), integerValue(-300),
      integerValue(-1), integerValue(0), integerValue(1), integerValue(255), integerValue(256),
      integerValue(std::numeric_limits<std::int64_t>::max())}},
    {"money",
     {nullValue(), moneyValue(-12345678), moneyValue(-1), moneyValue(0), moneyValue(10000),
      moneyValue(10001)}},
    {"double",
     {nullValue(), float64Value(-kInf), float64Value(-1e300), float64Value(-1.5),
      float64Value(-1e-300), float64Value(-0.0), float64Value(0.0), float64Value(1e-300),
      float64Value(2.5), float64Value(3.0), float64Value(kInf), float64Value(std::nan(""))}},
    {"single",
     {nullValue(), float32Value(-2.5f), float32Value(-0.0f), float32Value(0.25f),
      float32Value(1e30f)}},
    // Access stores days before 1899-12-30 with a negative whole part and
    // a positive time of day, so -1.25 is later than -1.0.
    {"date",
     {nullValue(), dateValue(100, 1, 1), dateValue(1850, 6, 15, 12), dateValue(1899, 12, 29),
      dateValue(1899, 12, 29, 6), dateValue(1899, 12, 29, 18), dateValue(1899, 12, 30),
      dateValue(1899, 12, 30, 0, 0, 1), dateValue(2019, 3, 1), dateValue(2019, 3, 1, 23, 59, 59),
      dateValue(9999, 12, 31)}},
    {"extended date",
     {nullValue(), extendedDate(0), extendedDate(1), extendedDate(630000000000000000LL)}},
    {"yes/no", {nullValue(), boolValue(true), boolValue(false)}},
    {"binary",
     {nullValue(), binaryValue(""), binaryValue(std::string("\0", 1)),
      binaryValue(std::string("\0\0", 2)), binaryValue(std::string("\0\x01", 2)),
      binaryValue("\x01"), binaryValue("\x7F"), binaryValue("\x80"), binaryValue("\xFF"),
      binaryValue("\xFF\xFF")}},
    {"guid", {nullValue(), guid(0, 0), guid(0, 1), guid(1, 0), guid(0xFF, 0xFF)}},
};

class SortKeyOrder : public testing::TestWithParam<KindCase> {};

// Every pair, both directions: the bytes order as the values do.
TEST_P(SortKeyOrder, BytesOrderAsTheValues) {
    const auto& values = GetParam().values;
    for (const bool descending : {false, true}) {
        for (const Value& a : values) {
            const std::string keyA = keyOf(a, descending);
            for (const Value& b : values) {
                const int expected = sortOrder(a, b) * (descending ? -1 : 1);
                EXPECT_EQ(byteOrder(keyA, keyOf(b, descending)), expected)
                    << GetParam().kind << (descending ? " desc" : " asc") << ": '" << a.bytes
                    << "' against '" << b.bytes << "' (" << a.float64 << ", " << b.float64 << ", "
                    << a.integer << ", " << b.integer << ")";
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, SortKeyOrder, testing::ValuesIn(kKinds));

// Rows of (text, integer, date): many ties on each key, so that both the
// later keys and the order of arrival decide.
std::vector<Row> mixedRows(std::size_t count) {
    const std::vector<Value>& texts = kKinds[0].values;
    std::vector<Row> rows;
    for (std::size_t i = 0; i < count; ++i) {
        Row row;
        row.push_back(texts[(i * 7) % texts.size()]);
        row.push_back(i % 5 == 0 ? nullValue() : integerValue(static_cast<std::int64_t>(i % 9) - 4));
        row.push_back(dateValue(2000 + static_cast<int>(i % 3), 1, 1));
        row.push_back(integerValue(static_cast<std::int64_t>(i))); // arrival, to check stability
        rows.push_back(std::move(row));
    }
    return rows;
}

std::vector<Row> sortedBySorter(const std::vector<Row>& rows, const std::vector<SortKey>& keys,
                                std::size_t budget, std::size_t* runs = nullptr) {
    ExternalSorter sorter(keys, MemoryBudget{budget});
    for (const Row& row : rows)
        sorter.add(row);
    sorter.finish();
    std::vector<Row> out;
    while (sorter.next())
        out.push_back(sorter.row());
    if (runs)
        *runs = sorter.spilledRuns();
    return out;
}

std::vector<std::int64_t> arrivals(const std::vector<Row>& rows) {
    std::vector<std::int64_t> order;
    for (const Row& row : rows)
        order.push_back(row.back().integer);
    return order;
}

struct KeysCase {
    const char* name;
    std::vector<SortKey> keys;
};

void PrintTo(const KeysCase& c, std::ostream* os) {
    *os << c.name;
}

class SorterOrder : public testing::TestWithParam<KeysCase> {};

TEST_P(SorterOrder, IsAStableSortByValuesInMemoryAndSpilled) {
    const std::vector<Row> rows = mixedRows(3000);
    std::vector<Row> expected = rows;
    std::stable_sort(expected.begin(), expected.end(),
                     [&](const Row& a, const Row& b) { return rowBefore(GetParam().keys, a, b); });
    std::size_t runs = 0;
    EXPECT_EQ(arrivals(sortedBySorter(rows, GetParam().keys, 0, &runs)), arrivals(expected));
    EXPECT_EQ(runs, 0U);
    EXPECT_EQ(arrivals(sortedBySorter(rows, GetParam().keys, 16 * 1024, &runs)), arrivals(expected));
    EXPECT_GT(runs, 3U);
    // Dozens of runs, more than are merged at once: merged in passes, the
    // earliest first, still stable.
    EXPECT_EQ(arrivals(sortedBySorter(rows, GetParam().keys, 1024, &runs)), arrivals(expected));
    EXPECT_GT(runs, 16U);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, SorterOrder,
    testing::Values(KeysCase{"text", {{0, false}}}, KeysCase{"text desc", {{0, true}}},
                    KeysCase{"text, integer desc", {{0, false}, {1, true}}},
                    KeysCase{"integer desc, date, text desc", {{1, true}, {2, false}, {0, true}}},
                    KeysCase{"date desc, integer", {{2, true}, {1, false}}}));

// Numbers of several types in one key (as an expression may give) have no
// common byte order: the sorter compares those values instead, also for the
// rows it had already encoded and spilled.
TEST(SorterOrder, KeysOfMixedTypesStillSortByValue) {
    std::vector<Row> rows;
    for (std::size_t i = 0; i < 2000; ++i) {
        const auto n = static_cast<std::int64_t>((i * 37) % 101) - 50;
        Value value = integerValue(n);
        if (i > 1000 && i % 3 == 0)
            value = float64Value(static_cast<double>(n) + 0.5);
        else if (i > 1000 && i % 3 == 1)
            value = decimalValue(static_cast<std::uint64_t>(std::abs(n)) * 100 + 25, 2, n < 0);
        rows.push_back(Row{value, integerValue(static_cast<std::int64_t>(i))});
    }
    const std::vector<SortKey> keys = {{0, true}};
    std::vector<Row> expected = rows;
    std::stable_sort(expected.begin(), expected.end(),
                     [&](const Row& a, const Row& b) { return rowBefore(keys, a, b); });
    EXPECT_EQ(arrivals(sortedBySorter(rows, keys, 0)), arrivals(expected));
    std::size_t runs = 0;
    EXPECT_EQ(arrivals(sortedBySorter(rows, keys, 8 * 1024, &runs)), arrivals(expected));
    EXPECT_GT(runs, 1U);
}

} // namespace
} // namespace kelvara::driver::sql
