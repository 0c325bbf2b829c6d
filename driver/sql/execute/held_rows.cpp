/*
 * Implements the block arena and the three row holders built on it. RowArena hands out slices from
 * the end of its last block and opens a larger block when the tail is too small. HeldRows appends
 * packed records, and its Reader walks them back block by block. KeyedRows puts a link before each
 * record to chain the rows of one key. RowStore charges its HeldRows to a MemoryHold, and once a
 * resize is refused it copies everything into a SpillFile and writes later rows there.
 */
#include "driver/sql/execute/held_rows.hpp"


#include <algorithm>
#include <cstring>

namespace kelvara::driver::sql {

// After a 4096-byte block the next is 8192, and so on up to kLargestBlock, but never less than the
// request: a 300000-byte record gets exactly 300000.
std::size_t RowArena::nextBlockSize(std::size_t bytes) const {
    const std::size_t grown =
        blocks_.empty() ? kFirstBlock : std::min(blocks_.back().size * 2, kLargestBlock);
    return std::max(grown, bytes);
}

char* RowArena::allocate(std::size_t bytes) {
    // A record that does not fit the tail starts a new block; the tail stays unused, so records
    // never straddle blocks and no pointer already handed out moves.
    if (blocks_.empty() || blocks_.back().size - blocks_.back().used < bytes) {
        Block block;
        block.size = nextBlockSize(bytes);
        block.data = std::make_unique_for_overwrite<char[]>(block.size);
        allocated_ += block.size;
        blocks_.push_back(std::move(block));
    }
    Block& block = blocks_.back();
    char* place = block.data.get() + block.used;
    block.used += bytes;
    return place;
}

// Same test as allocate: the footprint is unchanged when the tail has room, else it grows by the
// block allocate would open.
std::size_t RowArena::footprintWhileAdding(std::size_t bytes) const {
    if (!blocks_.empty() && blocks_.back().size - blocks_.back().used >= bytes)
        return allocated_;
    return allocated_ + nextBlockSize(bytes);
}

void RowArena::clear() {
    const std::size_t freed = allocated_;
    // Assigning a fresh vector also drops the vector's capacity, which clear() would keep.
    blocks_ = std::vector<Block>();
    allocated_ = 0;
    returnFreedMemory(freed);
}

void HeldRows::add(std::string_view record) {
    // An empty record takes no bytes but still counts, which the width-0 case in Reader::next
    // relies on.
    if (!record.empty())
        std::memcpy(arena_.allocate(record.size()), record.data(), record.size());
    ++count_;
}

void HeldRows::clear() {
    arena_.clear();
    count_ = 0;
}

bool HeldRows::Reader::next(Value* values, std::size_t width) {
    if (read_ >= rows_->count_)
        return false;
    ++read_;
    if (width == 0)
        return true; // rows without values take no bytes
    const auto& blocks = rows_->arena_.blocks();
    // Each record lies whole in one block, so reaching a block's used bytes means the next record
    // starts at the front of the next block.
    if (offset_ == blocks[block_].used) {
        ++block_;
        offset_ = 0;
    }
    offset_ += unpackValues(blocks[block_].data.get() + offset_, values, width);
    return true;
}

void KeyedRows::add(std::size_t key, std::string_view record) {
    // Layout: a pointer-sized link, null until a later row of the key arrives, then the record;
    // memcpy because the slot need not be aligned for a pointer.
    char* place = arena_.allocate(sizeof(char*) + record.size());
    const char* none = nullptr;
    std::memcpy(place, &none, sizeof none);
    if (!record.empty())
        std::memcpy(place + sizeof(char*), record.data(), record.size());
    if (key >= chains_.size())
        chains_.resize(key + 1);
    Chain& chain = chains_[key];
    // Writing the new place into the previous last row's link appends in O(1) and keeps arrival
    // order.
    if (chain.last)
        std::memcpy(chain.last, &place, sizeof place);
    else
        chain.first = place;
    chain.last = place;
}

KeyedRows::Place KeyedRows::next(Place place) {
    Place after = nullptr;
    std::memcpy(&after, place, sizeof after);
    return after;
}

void KeyedRows::read(Place place, Value* values, std::size_t width) {
    unpackValues(place + sizeof(char*), values, width);
}

std::size_t KeyedRows::footprint() const {
    return arena_.footprint() + chains_.capacity() * sizeof(Chain);
}

// The chains grow by one key at most, copied while the old array lives.
std::size_t KeyedRows::footprintWhileAdding(std::size_t recordBytes) const {
    // E.g. capacity 8, size 8, 16-byte Chain: 128 bytes held plus 256 for the new array.
    const std::size_t chains = chains_.size() == chains_.capacity()
                                   ? std::max<std::size_t>(1, chains_.capacity() * 2) * sizeof(Chain)
                                   : 0;
    return arena_.footprintWhileAdding(sizeof(char*) + recordBytes) +
           chains_.capacity() * sizeof(Chain) + chains;
}

void KeyedRows::clear() {
    // Measured before chains_ is emptied, since assigning {} drops its storage.
    const std::size_t chains = chains_.capacity() * sizeof(Chain);
    arena_.clear();
    chains_ = {};
    returnFreedMemory(chains);
}

void RowStore::add(const Row& row, std::size_t width) {
    ++count_;
    if (file_) {
        file_->write(row, width);
        return;
    }
    record_.clear();
    packRow(row, width, record_);
    // The hold is asked for the size after the add before any allocation; a refusal spills
    // instead.
    if (held_.resize(rows_.footprintWhileAdding(record_.size()))) {
        rows_.add(record_);
        held_.resize(rows_.footprint());
        return;
    }
    // From here file_ stays set until clear(), so every later add writes straight to the file.
    spill(width);
    file_->write(row, width);
}

// The rows held go to the file, and so will the rest.
void RowStore::spill(std::size_t width) {
    file_ = std::make_unique<SpillFile>();
    Row row(width);
    HeldRows::Reader reader(rows_);
    while (reader.next(row.data(), width))
        file_->write(row, width);
    rows_.clear();
    held_.release();
}

void RowStore::clear() {
    rows_.clear();
    held_.release();
    file_.reset();
    count_ = 0;
}

RowStore::Reader RowStore::read() {
    if (!file_)
        return Reader(rows_);
    // Reads the file from offset 0 up to what flush() returns.
    return Reader(SpillReader(*file_, 0, file_->flush()));
}

bool RowStore::Reader::next(Value* values, std::size_t width) {
    if (memory_)
        return memory_->next(values, width);
    std::string_view record;
    if (!file_->nextRecord(record))
        return false;
    unpackValues(record.data(), values, width);
    return true;
}

} // namespace kelvara::driver::sql
