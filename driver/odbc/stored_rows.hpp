#pragma once

#include "driver/core/memory_account.hpp"
#include "driver/odbc/result_set.hpp"

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace kelvara::driver::sql {
class SpillFile;
}

namespace kelvara::driver::odbc {

// Rows of a result kept after they were read, so that a cursor can come back
// to them: every row read so far for a scrollable cursor, the rows of the
// current rowset for a forward-only one that fetches blocks. Rows are read
// from the result only when first asked for. Each is kept as its compact
// record (a type byte and at most 20 bytes a value, a text its length and
// bytes), in memory up to the statement's working memory and in a temporary
// file after, read back a few at a time when the cursor returns to them.
// The row the cursor reads is made Values again once, when first asked for.
class StoredRows {
public:
    // `alreadyRead`: rows the cursor took from `source` before the store did.
    // `limit`: SQL_ATTR_MAX_ROWS, 0 for none. `memoryBudget`: bytes of rows
    // kept in memory before the others go to the file.
    StoredRows(ResultSet& source, std::uint64_t alreadyRead, std::uint64_t limit,
               std::size_t memoryBudget);
    ~StoredRows();
    StoredRows(const StoredRows&) = delete;
    StoredRows& operator=(const StoredRows&) = delete;

    // Whether row `number` (counted from 1) exists, reading on as far as needed.
    bool reach(std::uint64_t number);
    // The number of rows in the result, reading to its end.
    std::uint64_t count();
    // A value of a row that reach() found and forgetBefore() kept. The
    // reference holds until the next call for another row.
    const Value& value(std::uint64_t number, std::size_t column) const;
    // Drops the rows before `number`: a forward-only cursor never returns.
    void forgetBefore(std::uint64_t number);

private:
    using Row = std::vector<Value>;

    bool readOne();
    void keep(std::string record);
    const std::string& spilledRecord(std::uint64_t number) const;
    static std::size_t footprint(const std::string& record) {
        return sizeof record + record.capacity();
    }

    ResultSet& source_;
    std::deque<std::string> rows_; // records in memory, from row first_ on
    std::uint64_t first_;    // the number of rows_.front()
    std::uint64_t read_;     // rows taken from the result so far
    std::uint64_t limit_;
    bool exhausted_ = false;
    std::size_t budget_;
    MemoryHold held_;        // the memory rows_ takes, of the statement's account

    // The rows after those in memory, from row spillFirst_ on, and where
    // each one's record starts in the file.
    std::unique_ptr<sql::SpillFile> spill_;
    std::uint64_t spillFirst_ = 0;
    std::vector<std::uint64_t> offsets_;
    // The records of the file read back last, from row pageFirst_ on.
    mutable std::vector<std::string> page_;
    mutable std::uint64_t pageFirst_ = 0;
    // The row value() last made Values of; 0: none.
    mutable Row current_;
    mutable std::uint64_t currentNumber_ = 0;
};

} // namespace kelvara::driver::odbc
