#pragma once

// Rows an operator keeps in memory while it works: the build side of a
// hash join, the rows of a cross join, the key values of groups, the rows
// TOP n PERCENT counts. Each row
// is kept as its compact record (row_record.hpp) in blocks that never move,
// so that it costs what its values take packed (a type byte and at most 20
// bytes each, a text its length and its bytes) and no heap block of its
// own; it becomes Values again only when the operator hands it out. What
// the blocks take is what the operator charges to the statement's memory.

#include "driver/core/memory_account.hpp"
#include "driver/sql/execute/row_record.hpp"
#include "driver/sql/execute/spill_file.hpp"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvara::driver::sql {

// Memory handed out in blocks that stay where they are until clear(): the
// first small, each next one twice as large up to kLargestBlock, so that a
// few rows take little and many rows waste at most one block's tail.
class RowArena {
public:
    static constexpr std::size_t kFirstBlock = 4 * 1024;
    static constexpr std::size_t kLargestBlock = 256 * 1024;

    // `bytes` of memory, valid until clear().
    char* allocate(std::size_t bytes);
    // What the blocks take.
    std::size_t footprint() const { return allocated_; }
    // What they take once `bytes` more are allocated.
    std::size_t footprintWhileAdding(std::size_t bytes) const;
    void clear();

    struct Block {
        std::unique_ptr<char[]> data;
        std::size_t size = 0;
        std::size_t used = 0;
    };
    const std::vector<Block>& blocks() const { return blocks_; }

private:
    std::size_t nextBlockSize(std::size_t bytes) const;

    std::vector<Block> blocks_;
    std::size_t allocated_ = 0;
};

// Rows of one width kept in the order they come, read back in that order.
class HeldRows {
public:
    // Appends a record packRow made.
    void add(std::string_view record);
    std::size_t size() const { return count_; }
    // The memory it holds, and what it holds once `recordBytes` more are added.
    std::size_t footprint() const { return arena_.footprint(); }
    std::size_t footprintWhileAdding(std::size_t recordBytes) const {
        return arena_.footprintWhileAdding(recordBytes);
    }
    void clear();

    // Reads the rows from the first, each into `width` Values.
    class Reader {
    public:
        explicit Reader(const HeldRows& rows) : rows_(&rows) {}
        bool next(Value* values, std::size_t width);

    private:
        const HeldRows* rows_;
        std::size_t read_ = 0;  // rows handed out
        std::size_t block_ = 0; // where the next one starts
        std::size_t offset_ = 0;
    };

private:
    RowArena arena_;
    std::size_t count_ = 0;
};

// Rows kept under the numbers of their keys (KeyTable's, which come 0, 1,
// 2... as keys first come), each key's rows in the order they came. Each
// row's record follows a link to the next row of its key.
class KeyedRows {
public:
    // Where a row is kept; null: no row.
    using Place = const char*;

    void add(std::size_t key, std::string_view record);
    // The first row kept under `key`, null when none is.
    Place first(std::size_t key) const {
        return key < chains_.size() ? chains_[key].first : nullptr;
    }
    // The row after `place` under the same key, null after the last.
    static Place next(Place place);
    // The row at `place` into `width` Values.
    static void read(Place place, Value* values, std::size_t width);

    std::size_t footprint() const;
    std::size_t footprintWhileAdding(std::size_t recordBytes) const;
    void clear();

private:
    struct Chain {
        char* first = nullptr;
        char* last = nullptr;
    };
    RowArena arena_;
    std::vector<Chain> chains_; // by key number
};

// Rows kept in the order they come and read back from the first as often
// as asked (the inner side of a cross join, the rows TOP n PERCENT counts
// before it gives any): held while the statement's memory has room for
// them, all in a temporary file once it has not.
class RowStore {
public:
    // `ownLimit`: what it may hold whatever the statement's memory (0: no
    // limit of its own).
    explicit RowStore(std::size_t ownLimit = 0) : held_(ownLimit) {}

    // Appends `row`'s first `width` values.
    void add(const Row& row, std::size_t width);
    std::size_t size() const { return count_; }
    void clear();

    class Reader {
    public:
        // The next row into `width` Values; false after the last.
        bool next(Value* values, std::size_t width);

    private:
        friend class RowStore;
        explicit Reader(const HeldRows& rows) : memory_(std::in_place, rows) {}
        explicit Reader(SpillReader file) : file_(std::move(file)) {}

        std::optional<HeldRows::Reader> memory_;
        std::optional<SpillReader> file_;
    };
    // Reads the rows from the first.
    Reader read();

private:
    void spill(std::size_t width);

    HeldRows rows_;
    MemoryHold held_; // of the statement's memory: what rows_ holds
    std::unique_ptr<SpillFile> file_; // once they no longer fit
    std::string record_;
    std::size_t count_ = 0;
};

} // namespace kelvara::driver::sql
