#pragma once

// Sorting within a memory budget. Each row is kept as its sort key, encoded
// once into bytes that compare with memcmp (sort_key.hpp), followed by a
// compact record of the row; when the budget is spent the rows gathered so
// far are sorted and written to a spill file as one run, and the result
// merges the runs. Stable: rows that tie come in the order they were added.

#include "driver/core/memory_account.hpp"
#include "driver/sql/execute/operators.hpp"
#include "driver/sql/execute/sort_key.hpp"
#include "driver/sql/execute/spill_file.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kelvara::driver::sql {

class ExternalSorter {
public:
    // `keys` index the rows added, which all have as many columns as the first.
    ExternalSorter(std::vector<SortKey> keys, MemoryBudget budget);
    ~ExternalSorter();
    ExternalSorter(const ExternalSorter&) = delete;
    ExternalSorter& operator=(const ExternalSorter&) = delete;

    void add(const Row& row);
    // Ends adding; the sorted rows follow through next() and row().
    void finish();
    bool next();
    const Row& row() const { return row_; }
    // Forgets every row, ready to add again.
    void clear();
    // Writes the rows gathered so far to disk as a run, giving their memory
    // back, for when the caller needs it before adding more.
    void yieldMemory();

    // How many runs went to disk: 0 when everything fitted.
    std::size_t spilledRuns() const { return spilledRuns_; }

private:
    // A row in memory: its key and compact record lie one after the other
    // in data_, from `offset`. `prefix` holds the key's first 16 bytes (a
    // text of a dozen letters or more), so that most comparisons need not
    // reach into data_, where each would miss the cache.
    struct Entry {
        std::uint64_t prefix = 0, prefix2 = 0;
        std::uint64_t offset = 0;
        std::uint32_t keyLength = 0;
        std::uint32_t recordLength = 0;
    };
    struct Run {
        std::uint64_t begin = 0, end = 0;
    };
    struct Cursor;

    std::string_view keyOf(const Entry& entry) const;
    std::string_view recordOf(const Entry& entry) const;
    bool entryBefore(const Entry& a, const Entry& b) const;
    bool valuesBefore(const Row& a, const Row& b) const;
    bool cursorAfter(std::size_t a, std::size_t b) const;
    void sortMemory();
    void sortMemoryByValues();
    void spillMemory();
    void forgetMemory();
    void startMerge();
    void mergeDown();
    bool advance(Cursor& cursor);
    bool nextMerged();

    std::vector<SortKey> keys_;
    SortKeyEncoder encoder_;
    // Some key had no byte encoding: keys are compared as decoded values.
    bool byValues_ = false;
    std::size_t width_ = 0;
    MemoryBudget budget_;
    // What the rows in memory take of the statement's memory.
    MemoryHold held_;
    std::vector<Entry> entries_;
    std::string data_;
    std::size_t position_ = 0;
    std::unique_ptr<SpillFile> file_;
    std::vector<Run> runs_;
    std::size_t spilledRuns_ = 0;
    std::vector<std::unique_ptr<Cursor>> cursors_;
    std::vector<std::size_t> heap_; // of cursors_, the least row first
    bool merging_ = false;
    Row row_;
};

} // namespace kelvara::driver::sql
