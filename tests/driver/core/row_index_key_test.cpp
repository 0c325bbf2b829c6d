// The key a reader gives for the current row of a table (encoded from the
// row's stored bytes) against the key of the value read() gives, encoded
// as a search encodes it: the check of an index compares the first with
// the index's entries, so a difference would pass a damaged index or fail
// a sound one. Every row of every searchable index of the fixtures and of
// the Access files in the shared folder, and, for the kinds of column no
// such index has, the bytes of values at the edges of each kind.
#include "driver/core/database.hpp"
#include "driver/core/error.hpp"
#include "driver/core/index_reader.hpp"
#include "tests/support/shared_files.hpp"

#include <bit>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <limits>
#include <map>
#include <string>

namespace kelvara::driver {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> databases() {
    std::vector<std::string> paths = {std::string(KELVARA_FIXTURES_DIR) + "/fixtures.mdb",
                                      std::string(KELVARA_FIXTURES_DIR) + "/fixtures.accdb"};
    for (const std::string folder : {"realworld", "fixtures/real"}) {
        for (const std::string& name : test::sharedDatabases(folder))
            paths.push_back(test::sharedFile(folder + "/" + name));
    }
    return paths;
}

// Compares the two for every row of `index`; the rows compared.
std::size_t compareKeys(TableReader& table, std::size_t index) {
    std::size_t rows = 0;
    std::string key;
    std::string expected;
    table.rewind();
    while (table.next()) {
        const TableReader::RowKey held = table.currentIndexKey(index, key);
        const TableReader::RowKey wanted = table.TableReader::currentIndexKey(index, expected);
        EXPECT_EQ(held, wanted) << table.name() << " index " << index << " row " << rows;
        if (held == TableReader::RowKey::Key && wanted == held) {
            EXPECT_EQ(key, expected) << table.name() << " index " << index << " row " << rows;
        }
        ++rows;
    }
    return rows;
}

TEST(RowIndexKeys, AreTheKeysOfTheValuesRead) {
    std::map<ColumnKind, std::size_t> rowsByKind;
    for (const std::string& path : databases()) {
        std::unique_ptr<Database> database;
        try {
            database = Database::open(path, "");
        } catch (const DriverError&) {
            continue; // encrypted or unreadable: other tests cover those
        }
        for (const std::string& name : database->tableNames()) {
            try {
                const std::unique_ptr<TableReader> table = database->openTable(name);
                for (std::size_t i = 0; i < table->indexes().size(); ++i) {
                    if (!table->canSeek(i))
                        continue;
                    const std::size_t column = table->indexes()[i].columns.front();
                    rowsByKind[table->columns()[column].kind] += compareKeys(*table, i);
                }
            } catch (const DriverError&) {
                continue; // a damaged table fails in the tests of damage
            }
        }
    }
    // Guards against a comparison of nothing: the fixtures' primary keys
    // alone hold rows.
    EXPECT_GT(rowsByKind[ColumnKind::Int32], 0u);
    for (const auto& [kind, rows] : rowsByKind)
        RecordProperty("rows of kind " + std::to_string(static_cast<int>(kind)),
                       std::to_string(rows));
}

// The bytes a row stores for a value: little-endian, as the file keeps it.
template <class T> std::string storedBytes(T value) {
    unsigned char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    std::string stored;
    for (std::size_t i = 0; i < sizeof(T); ++i)
        stored.push_back(static_cast<char>(
            bytes[std::endian::native == std::endian::little ? i : sizeof(T) - 1 - i]));
    return stored;
}

TEST(RowIndexKeys, OfStoredBytesAreTheKeysOfTheirValues) {
    constexpr double kInfinity = std::numeric_limits<double>::infinity();
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        ColumnKind kind;
        std::string stored;
        Value value;
    };
    std::vector<Case> cases;
    for (const std::int16_t n : {std::int16_t{-32768}, std::int16_t{-1}, std::int16_t{0},
                                 std::int16_t{1}, std::int16_t{32767}})
        cases.push_back({ColumnKind::Int16, storedBytes(n), Value::ofInteger(n)});
    for (const std::int32_t n : {std::numeric_limits<std::int32_t>::min(), -70000, 0, 1, 65536,
                                 std::numeric_limits<std::int32_t>::max()})
        cases.push_back({ColumnKind::Int32, storedBytes(n), Value::ofInteger(n)});
    for (const double x :
         {-kInfinity, -1e300, -1.5, -1e-310, -0.0, 0.0, 1e-310, 2.25, 1e300, kInfinity, kNaN}) {
        cases.push_back({ColumnKind::Float64, storedBytes(x), Value::ofFloat64(x)});
        cases.push_back({ColumnKind::DateTime, storedBytes(x), Value::ofDateTime(x)});
        const auto single = static_cast<float>(x);
        cases.push_back({ColumnKind::Float32, storedBytes(single), Value::ofFloat32(single)});
    }
    for (const Case& c : cases) {
        std::string key(indexKeyLength(c.kind), '\0');
        const bool encoded = detail::encodeStoredKey(
            c.kind, reinterpret_cast<const unsigned char*>(c.stored.data()), key.data());
        const std::optional<std::string> expected = detail::encodeIndexKey(c.kind, true, c.value);
        ASSERT_EQ(encoded, expected.has_value()) << testing::PrintToString(c.stored);
        if (expected) {
            EXPECT_EQ(key, *expected) << testing::PrintToString(c.stored);
            EXPECT_EQ(key.size(), indexKeyLength(c.kind));
        }
    }
}

} // namespace
} // namespace kelvara::driver
