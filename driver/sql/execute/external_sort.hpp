#pragma once

// Sorting within a memory budget. Rows are kept as compact records beside
// their decoded sort keys; when the budget is spent the rows gathered so far
// are sorted and written to a spill file as one run, and the result merges
// the runs. Stable: rows that tie come in the order they were added.

#include "driver/sql/execute/operators.hpp"
#include "driver/sql/execute/spill_file.hpp"

#include <functional>
#include <memory>
#include <string>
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

    // How many runs went to disk: 0 when everything fitted.
    std::size_t spilledRuns() const { return runs_.size(); }

private:
    struct Entry {
        Row keys;
        std::size_t record = 0; // offset of its compact row in records_
    };
    struct Run {
        std::uint64_t begin = 0, end = 0;
    };
    struct Cursor;

    bool entryBefore(const Entry& a, const Entry& b) const;
    void sortMemory();
    void spillMemory();
    void startMerge();
    bool nextMerged();

    std::vector<SortKey> keys_;
    std::size_t width_ = 0;
    MemoryBudget budget_;
    std::vector<Entry> entries_;
    std::string records_;
    std::size_t used_ = 0;
    std::size_t position_ = 0;
    std::unique_ptr<SpillFile> file_;
    std::vector<Run> runs_;
    std::vector<std::unique_ptr<Cursor>> cursors_;
    std::vector<std::size_t> heap_; // of cursors_, the least row first
    std::function<bool(std::size_t, std::size_t)> mergeOrder_;
    std::size_t handedOut_ = 0; // the cursor whose row row_ holds
    Row row_;
};

} // namespace kelvara::driver::sql
