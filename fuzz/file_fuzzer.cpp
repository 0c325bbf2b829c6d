// Fuzzes the driver core with database files: the input is the image of a
// file, opened from memory. Seeded with small files Access wrote (see
// scripts/fuzz-smoke), the mutated inputs are damaged copies of real files
// and reach every structure the reader knows.
//
// Each table gives at most kRowsPerTable rows, so that a large table does
// not slow every input down; every column of those rows is decoded, and all
// but binary values are put into their character forms (binary forms are
// plain hex and would only cost time).
#include "driver/core/database.hpp"
#include "driver/core/error.hpp"
#include "driver/core/format.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using kelvara::driver::Database;
using kelvara::driver::DriverError;
using kelvara::driver::Value;

constexpr int kRowsPerTable = 4;
// A multiple of every page size (2 KB for Jet 3, 4 KB for Jet 4 and ACE).
constexpr std::size_t kWholePages = 4096;

void readRows(Database& database, const std::string& table) {
    const auto reader = database.openTable(table);
    Value value;
    std::string text;
    for (int row = 0; row < kRowsPerTable && reader->next(); ++row) {
        for (std::size_t c = 0; c < reader->columns().size(); ++c) {
            reader->read(c, value);
            if (value.type != Value::Type::Binary) {
                text.clear();
                kelvara::driver::appendCharacterForm(value, text);
            }
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Access files are whole pages, and a file that is not is refused at
    // once; mutations that insert or erase bytes would mostly test that.
    // Cut to whole pages, they shift the pages' contents instead.
    const std::size_t wholePages = size - size % kWholePages;
    std::unique_ptr<Database> database;
    std::vector<std::string> tables;
    try {
        database = Database::openImage("fuzz.mdb", {data, wholePages}, "");
        tables = database->tableNames(false);
    } catch (const DriverError&) {
        return 0; // a file or a catalog of tables that is damaged is an expected outcome
    }
    for (const std::string& table : tables) {
        try {
            readRows(*database, table);
        } catch (const DriverError&) {
            // A damaged table; the others must still read.
        }
    }
    return 0;
}
