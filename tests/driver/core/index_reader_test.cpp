// The index reader against the indexes Access and Jackcess wrote into real
// files: for values of each index's first column, the rows the index's
// entries give are exactly the rows a scan finds with that value, or in that
// range.
#include "driver/core/database.hpp"
#include "driver/core/error.hpp"
#include "driver/core/statement_stop.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>

namespace kelvara::driver {
namespace {

namespace fs = std::filesystem;

const fs::path kRealWorld = fs::path(KELVARA_SHARED_DIR) / "realworld";
const fs::path kBenchJoin = fs::path(KELVARA_SHARED_DIR) / "fixtures" / "bench-join.mdb";

// A key for grouping values of one column: integers and dates by value.
std::optional<double> numberOf(const Value& value) {
    switch (value.type) {
    case Value::Type::Integer:
        return static_cast<double>(value.integer);
    case Value::Type::DateTime:
    case Value::Type::Float64:
        return value.float64;
    case Value::Type::Float32:
        return value.float32;
    default:
        return std::nullopt;
    }
}

// How many rows hold each value of `column`, and one Value of each.
struct ColumnCensus {
    std::map<double, std::size_t> counts;
    std::map<double, Value> values;
};

ColumnCensus census(TableReader& table, std::size_t column) {
    ColumnCensus result;
    table.rewind();
    Value value;
    while (table.next()) {
        table.read(column, value);
        if (const auto number = numberOf(value)) {
            ++result.counts[*number];
            result.values.emplace(*number, value);
        }
    }
    return result;
}

// The entries of the index whose key lies in [low, high], each row they
// lead to checked; the number of rows.
std::optional<std::size_t> seekAndCheck(TableReader& table, std::size_t index, const Value& low,
                                        const Value& high) {
    const std::size_t column = table.indexes()[index].columns.front();
    const auto entries = table.readIndex(index).entries;
    const auto lowKey = table.indexKey(index, low);
    const auto highKey = table.indexKey(index, high);
    if (!entries || !lowKey || !highKey)
        return std::nullopt;
    const std::string_view keys = entries->keys;
    std::size_t found = 0;
    Value value;
    for (std::size_t i = 0; i < entries->rows.size(); ++i) {
        const std::string_view key = keys.substr(i * entries->keyLength, entries->keyLength);
        if (key < *lowKey || key > *highKey)
            continue;
        ++found;
        EXPECT_TRUE(table.moveTo(entries->rows[i]));
        table.read(column, value);
        const auto number = numberOf(value);
        EXPECT_TRUE(number && *number >= *numberOf(low) && *number <= *numberOf(high));
    }
    return found;
}

// Checks up to `samples` values spread over the column, and ranges between them.
std::size_t checkIndex(TableReader& table, std::size_t index, std::size_t samples) {
    const ColumnCensus values = census(table, table.indexes()[index].columns.front());
    std::vector<double> keys;
    for (const auto& [key, count] : values.counts)
        keys.push_back(key);
    std::size_t searched = 0;
    const std::size_t step = std::max<std::size_t>(1, keys.size() / samples);
    for (std::size_t i = 0; i < keys.size(); i += step) {
        const Value& value = values.values.at(keys[i]);
        const auto found = seekAndCheck(table, index, value, value);
        if (!found)
            return 0; // a type the reader does not search by
        EXPECT_EQ(*found, values.counts.at(keys[i])) << table.name() << " index " << index;
        const std::size_t last = std::min(keys.size() - 1, i + step * 3);
        std::size_t inRange = 0;
        for (std::size_t k = i; k <= last; ++k)
            inRange += values.counts.at(keys[k]);
        EXPECT_EQ(seekAndCheck(table, index, value, values.values.at(keys[last])), inRange)
            << table.name() << " index " << index;
        ++searched;
    }
    return searched;
}

TEST(IndexReader, FindsTheRowsAScanFindsInAccessWrittenIndexes) {
    if (!fs::exists(kRealWorld))
        GTEST_SKIP() << "the Access files are not in " << kRealWorld;
    std::size_t searched = 0;
    for (const auto& entry : fs::directory_iterator(kRealWorld)) {
        std::unique_ptr<Database> database;
        try {
            database = Database::open(entry.path().string(), "");
        } catch (const DriverError&) {
            continue; // encrypted or unreadable: other tests cover those
        }
        for (const std::string& name : database->tableNames()) {
            std::unique_ptr<TableReader> table;
            try {
                table = database->openTable(name);
                for (std::size_t i = 0; i < table->indexes().size(); ++i)
                    searched += checkIndex(*table, i, 20);
            } catch (const DriverError&) {
                continue; // a damaged table fails in the tests of damage
            }
        }
    }
    // Guards against a reader that answers nothing: the files hold dozens
    // of searchable indexes.
    EXPECT_GT(searched, 50u);
}

TEST(IndexReader, DescribesTheIndexesOfTheBenchmarkFile) {
    if (!fs::exists(kBenchJoin))
        GTEST_SKIP() << "bench-join.mdb is not in " << kBenchJoin.parent_path();
    auto database = Database::open(kBenchJoin.string(), "");
    auto orders = database->openTable("Orders");
    ASSERT_EQ(orders->indexes().size(), 3u);
    const IndexInfo& key = orders->indexes()[0];
    EXPECT_EQ(key.name, "PrimaryKey");
    EXPECT_TRUE(key.primaryKey && key.unique);
    EXPECT_EQ(key.distinctKeys, 500000u);
    EXPECT_EQ(orders->columns()[key.columns.at(0)].name, "OrderID");
    const IndexInfo& byDate = orders->indexes()[2];
    EXPECT_FALSE(byDate.primaryKey || byDate.unique);
    EXPECT_EQ(orders->columns()[byDate.columns.at(0)].name, "OrderDate");
    EXPECT_EQ(seekAndCheck(*orders, 0, Value::ofInteger(377777), Value::ofInteger(377777)), 1u);
    EXPECT_EQ(seekAndCheck(*orders, 0, Value::ofInteger(-5), Value::ofInteger(0)), 0u);
}

// A pointer that leads to another table's page is refused, and leaves the
// reader able to go back to a row of its own it read before.
TEST(IndexReader, GoesBackToARowAfterAPointerToAnotherTable) {
    if (!fs::exists(kBenchJoin))
        GTEST_SKIP() << "bench-join.mdb is not in " << kBenchJoin.parent_path();
    auto database = Database::open(kBenchJoin.string(), "");
    auto customers = database->openTable("Customers");
    ASSERT_TRUE(customers->next());
    auto orders = database->openTable("Orders");
    for (int row = 0; row < 5; ++row)
        ASSERT_TRUE(orders->next());
    const std::uint32_t pointer = orders->rowPointer();
    Value id, date, city;
    orders->read(0, id);
    orders->read(2, date);
    orders->read(4, city);
    EXPECT_FALSE(orders->moveTo(customers->rowPointer()));
    ASSERT_TRUE(orders->moveTo(pointer));
    Value value;
    orders->read(0, value);
    EXPECT_EQ(value.integer, id.integer);
    orders->read(2, value);
    EXPECT_EQ(value.float64, date.float64);
    orders->read(4, value);
    EXPECT_EQ(value.bytes, city.bytes);
}

// A statement stopped while an index is read ends with its own error: were
// it taken for damage, the index would be read around, and remembered as
// damaged for the file.
TEST(IndexReader, AStatementStoppedOnTheWayIsNotDamage) {
    if (!fs::exists(kBenchJoin))
        GTEST_SKIP() << "bench-join.mdb is not in " << kBenchJoin.parent_path();
    auto database = Database::open(kBenchJoin.string(), "");
    auto orders = database->openTable("Orders");
    StopFlag cancelled;
    {
        const RunningStatement running(cancelled, 0);
        cancelled.raise();
        try {
            const IndexReading reading = orders->readIndex(0);
            ADD_FAILURE() << "read " << (reading.entries ? "the index" : "damage") << " instead";
        } catch (const DriverError& error) {
            EXPECT_STREQ(error.sqlstate(), "HY008");
        }
    }
    const IndexReading reading = orders->readIndex(0);
    ASSERT_TRUE(reading.entries);
    EXPECT_EQ(reading.entries->rows.size(), 500000u);
}

} // namespace
} // namespace kelvara::driver
