#pragma once

// Where operators that collect rows put what does not fit their working
// memory: a temporary file in $TMPDIR (/tmp without it), unlinked as soon as
// it is created so that it disappears when it is closed, whether the
// statement ends, fails or the client dies. Rows go in as compact records
// and come back as Values, in the order written.

#include "driver/core/memory_account.hpp"
#include "driver/core/spill_budget.hpp"
#include "driver/sql/execute/row_record.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kelvara::driver::sql {

class SpillFile {
public:
    // Writes go out `bufferBytes` at a time; the buffer counts against the
    // statement's memory. Throws DriverError HY001 naming the folder when
    // no file can be made.
    static constexpr std::size_t kBufferBytes = 256 * 1024;
    explicit SpillFile(std::size_t bufferBytes = kBufferBytes);
    ~SpillFile();
    SpillFile(const SpillFile&) = delete;
    SpillFile& operator=(const SpillFile&) = delete;

    // Appends a record; returns nothing until flush() or a full buffer.
    void write(const Row& row, std::size_t width);
    // Appends a record of the caller's own bytes, read back by nextRecord.
    void writeRecord(std::string_view record);
    // Writes out what is buffered; the offset where the next record goes.
    std::uint64_t flush();
    std::uint64_t size() const { return written_ + buffer_.size(); }
    int descriptor() const { return fd_; }

private:
    int fd_ = -1;
    std::uint64_t written_ = 0;
    std::size_t bufferBytes_;
    std::string buffer_;
    MemoryHold held_; // the buffer
    // The statement's, when it runs under one: what is written counts
    // against its spill limit until the file closes.
    std::shared_ptr<SpillBudget> budget_ = SpillBudget::current();
};

// Reads the records of [begin, end) of a spill file back, in order.
class SpillReader {
public:
    // What it reads from the file at a time.
    static constexpr std::size_t kChunkBytes = 64 * 1024;

    SpillReader(const SpillFile& file, std::uint64_t begin, std::uint64_t end);
    // The next record into `row`; false at the end.
    bool next(Row& row);
    // The next record's bytes, valid until the next call; false at the end.
    bool nextRecord(std::string_view& record);

private:
    bool fill(std::size_t wanted);

    int fd_;
    std::uint64_t position_; // of the first byte not yet in buffer_
    std::uint64_t end_;
    std::string buffer_;
    std::size_t consumed_ = 0; // bytes of buffer_ already handed out
    MemoryHold held_;          // the buffer
};

} // namespace kelvara::driver::sql
