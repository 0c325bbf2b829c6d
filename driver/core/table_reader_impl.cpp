#include "driver/core/table_reader_impl.hpp"

#include "driver/core/bytes.hpp"
#include "driver/core/file_error.hpp"
#include "driver/core/sqlstate.hpp"
#include "driver/core/statement_stop.hpp"

#include <algorithm>
#include <cstring>

// Walking a table's rows: the pages of its usage map, the rows of each page,
// rows moved to other pages, and each row split into its fields. Decoding
// the fields is in table_value_decode.cpp, index reads in table_index_reads.cpp.
namespace kelvara::driver::detail {
namespace {

// A row moved off its page leaves a pointer behind; a chain longer than this
// can only come from a damaged file.
constexpr int kMaxMoves = 8;

// Jet 4 and ACE mark the pages that hold long values with this in place of
// the owning table; Jet 3 names the table there as on its other data pages.
constexpr std::uint32_t kLongValueOwner = 0x4C41564CU; // "LVAL"

} // namespace

TableReaderImpl::TableReaderImpl(std::shared_ptr<const DatabaseFile> file,
                                 TableDefinition definition)
    : file_(std::move(file)), definition_(std::move(definition)),
      cursor_(*file_, definition_.usageMap, definition_.name), pageSize_(file_->pages->pageSize()),
      jet3_(file_->isJet3()), rowCountOffset_(file_->rowCountOffset()), page_(pageSize_),
      overflowPage_(pageSize_), longValuePage_(pageSize_) {}

void TableReaderImpl::damaged(const std::string& what) const {
    throwTableDamaged(file_->pages->path(), definition_.name, what);
}

void TableReaderImpl::damagedValue(const char* what) const {
    damaged("a value on page " + std::to_string(pageNumber_) + " " + what);
}

void TableReaderImpl::damagedPage(const char* before, std::uint32_t page,
                                  const char* after) const {
    damaged(before + std::to_string(page) + after);
}

void TableReaderImpl::impossiblePosition(unsigned rowIndex, std::uint32_t page) const {
    damaged("row " + std::to_string(rowIndex) + " of page " + std::to_string(page) +
            " has an impossible position.");
}


// Into page_, through the cache when there is one.
void TableReaderImpl::readPage(std::uint32_t number) {
    if (cachedNumbers_.empty()) {
        file_->pages->read(number, page_.data());
        return;
    }
    auto found = cachedSlots_.find(number);
    if (found == cachedSlots_.end()) {
        const std::size_t slot =
            slotsUsed_ < cachedNumbers_.size() ? slotsUsed_++ : number % cachedNumbers_.size();
        if (cachedNumbers_[slot] != 0)
            cachedSlots_.erase(cachedNumbers_[slot]);
        file_->pages->read(number, cachedPages_.get() + slot * pageSize_);
        cachedNumbers_[slot] = number;
        found = cachedSlots_.emplace(number, slot).first;
    }
    std::memcpy(page_.data(), cachedPages_.get() + found->second * pageSize_, pageSize_);
}

void TableReaderImpl::rewind() {
    rowsFound_ = 0;
    finished_ = false;
    cursor_.rewind();
    pageLoaded_ = false;
    onRow_ = false;
}

bool TableReaderImpl::next() {
    onRow_ = false;
    for (;;) {
        if (!pageLoaded_) {
            // Once a page, which holds a few hundred rows at most, rather
            // than once a row: the check costs a look-up of a thread-local.
            checkStop();
            if (!loadNextPage()) {
                // Checked once: a caller that reads on past damage gets to the end.
                if (!finished_) {
                    finished_ = true;
                    checkRowsFound();
                }
                return false;
            }
        }
        while (nextRow_ < rowCount_) {
            if (loadRow(nextRow_++)) {
                ++rowsFound_;
                onRow_ = true;
                rowPointer_ = (pageNumber_ << 8) | (nextRow_ - 1);
                return true;
            }
        }
        pageLoaded_ = false;
    }
}

bool TableReaderImpl::loadNextPage() {
    std::uint32_t number = 0;
    if (!cursor_.next(number)) {
        return false;
    }
    // Access keeps a table's usage map exact: every page it marks is one of
    // the table's data pages. Anything else there is damage, and skipping it
    // would lose the page's rows without a word.
    // Rows are read on the strength of rowCount_ (see loadRow()): it stays
    // 0 until this page's list of rows has been checked.
    rowCount_ = 0;
    file_->pages->read(number, page_.data());
    pageNumber_ = number;
    if (!ownedBy(page_.data(), definition_.definitionPage)) {
        damaged("page " + std::to_string(number) + " should hold its rows but does not.");
    }
    const unsigned count = le16(page_.data() + rowCountOffset_);
    if (rowCountOffset_ + 2 + 2 * std::size_t{count} > pageSize_) {
        damaged("data page " + std::to_string(number) + " lists too many rows.");
    }
    rowCount_ = count;
    nextRow_ = 0;
    pageLoaded_ = true;
    return true;
}

void TableReaderImpl::checkRowsFound() const {
    // The definition may record fewer rows than the table holds, never more:
    // rows are missing when the list of its pages is another table's.
    if (rowsFound_ < definition_.recordedRows) {
        damaged("it should hold " + std::to_string(definition_.recordedRows) + " rows but only " +
                std::to_string(rowsFound_) + " were found.");
    }
}

bool TableReaderImpl::ownedBy(const unsigned char* page, std::uint32_t owner) {
    return page[0] == kDataPage && le32(page + 4) == owner;
}

void TableReaderImpl::locateRow(const unsigned char* page, std::uint32_t pageNumber,
                                unsigned rowIndex, std::size_t& start, std::size_t& end,
                                std::uint16_t& flags) const {
    const unsigned count = le16(page + rowCountOffset_);
    if (rowIndex >= count || rowCountOffset_ + 2 + 2 * std::size_t{count} > pageSize_) {
        damaged("row " + std::to_string(rowIndex) + " of page " + std::to_string(pageNumber) +
                " does not exist.");
    }
    rowSpan(page, count, pageNumber, rowIndex, start, end, flags);
}

// Where row `rowIndex` of `page`, which lists `count` rows (more than
// `rowIndex`, a list that fits the page), lies, and its flags; the position
// of a deleted row is not checked.
inline void TableReaderImpl::rowSpan(const unsigned char* page, unsigned count,
                                     std::uint32_t pageNumber, unsigned rowIndex,
                                     std::size_t& start, std::size_t& end,
                                     std::uint16_t& flags) const {
    const unsigned char* offsets = page + rowCountOffset_ + 2;
    const std::uint16_t raw = le16(offsets + 2 * rowIndex);
    flags = raw & static_cast<std::uint16_t>(~kRowOffsetMask);
    start = raw & kRowOffsetMask;
    end = rowIndex == 0 ? pageSize_ : (le16(offsets + 2 * rowIndex - 2) & kRowOffsetMask);
    if ((flags & kDeletedRow) != 0) {
        return;
    }
    if (start < rowCountOffset_ + 2 + 2 * std::size_t{count} || start >= end || end > pageSize_) {
        impossiblePosition(rowIndex, pageNumber);
    }
}

const unsigned char* TableReaderImpl::findRow(std::uint32_t pointer, RowKind kind,
                                              std::vector<unsigned char>& buffer,
                                              std::size_t& size) {
    const std::uint32_t pageNumber = pointer >> 8;
    const unsigned rowIndex = pointer & 0xFFU;
    file_->pages->read(pageNumber, buffer.data());
    // A moved row stays on the table's own pages; a long value lives on a
    // long value page or, in Jet 3, on one of the table's pages.
    const bool owned = ownedBy(buffer.data(), definition_.definitionPage) ||
                       (kind == RowKind::LongValue && ownedBy(buffer.data(), kLongValueOwner));
    if (!owned) {
        damaged("page " + std::to_string(pageNumber) + " should hold " +
                (kind == RowKind::Moved ? "a row moved there" : "a long value") + " but does not.");
    }
    std::size_t start = 0;
    std::size_t end = 0;
    std::uint16_t flags = 0;
    // The target of a pointer is marked deleted so that a scan passes over
    // it; through the pointer it is live.
    locateRow(buffer.data(), pageNumber, rowIndex, start, end, flags);
    if (start >= end || end > pageSize_) {
        damaged("row " + std::to_string(rowIndex) + " of page " + std::to_string(pageNumber) +
                " has an impossible position.");
    }
    size = end - start;
    return buffer.data() + start;
}

// Row `rowIndex` of page_, which is below rowCount_: both were checked
// against the page when it was read.
bool TableReaderImpl::loadRow(unsigned rowIndex) {
    std::size_t start = 0;
    std::size_t end = 0;
    std::uint16_t flags = 0;
    rowSpan(page_.data(), rowCount_, pageNumber_, rowIndex, start, end, flags);
    if ((flags & kDeletedRow) != 0) {
        return false;
    }
    row_ = page_.data() + start;
    rowSize_ = end - start;
    if ((flags & kMovedRow) != 0) {
        followMovedRow();
    }
    crackRow();
    return true;
}

// From the pointer the current row left behind to where the row lives
// now, for loadRow(), which meets few such rows.
void TableReaderImpl::followMovedRow() {
    std::uint16_t flags = kMovedRow;
    for (int moves = 0; (flags & kMovedRow) != 0; ++moves) {
        if (rowSize_ < 4 || moves == kMaxMoves) {
            damaged("a moved row on page " + std::to_string(pageNumber_) + " cannot be found.");
        }
        const std::uint32_t pointer = le32(row_);
        row_ = findRow(pointer, RowKind::Moved, overflowPage_, rowSize_);
        flags = le16(overflowPage_.data() + rowCountOffset_ + 2 + 2 * (pointer & 0xFFU));
        // Access marks where a row moved to as deleted, so that a scan
        // passes over it: a live row there is a row of its own, and the
        // moved row lies elsewhere (its page swapped with another of the
        // table's, say).
        if ((flags & kDeletedRow) == 0) {
            damaged("row " + std::to_string(pointer & 0xFFU) + " of page " +
                    std::to_string(pointer >> 8) +
                    " should hold a row moved there but holds a row of its own.");
        }
        flags &= kMovedRow;
    }
}

// Checks the row's shape: its column count, null mask and (without reading
// them) its table of variable offsets.
inline void TableReaderImpl::crackRow() {
    const std::size_t countSize = jet3_ ? 1 : 2;
    if (rowSize_ < countSize) {
        damagedPage("a row on page ", pageNumber_, " is too short.");
    }
    rowColumns_ = jet3_ ? row_[0] : le16(row_);
    const std::size_t maskSize = (rowColumns_ + 7) / 8;
    if (rowSize_ < countSize + maskSize) {
        damagedPage("a row on page ", pageNumber_, " is too short.");
    }
    nullMask_ = row_ + rowSize_ - maskSize;
    fixedEnd_ = rowSize_ - maskSize;
    rowVariableCount_ = 0;
    if (!definition_.hasVariableColumns) {
        return;
    }
    if (jet3_) {
        crackJet3VariableTable();
        return;
    }
    const std::size_t tail = fixedEnd_;
    if (tail < countSize + 2) {
        damagedPage("a row on page ", pageNumber_, " is too short.");
    }
    rowVariableCount_ = le16(row_ + tail - 2);
    const std::size_t tableSize = 2 * (std::size_t{rowVariableCount_} + 1);
    if (tail < countSize + 2 + tableSize) {
        damagedPage("the variable columns of a row on page ", pageNumber_, " do not fit.");
    }
    variableTable_ = tail - 4;
    fixedEnd_ = tail - 2 - tableSize;
}

void TableReaderImpl::crackJet3VariableTable() {
    // Jet 3 keeps one-byte offsets. A jump table, just before the variable
    // column count, lists for each 256-byte stretch of the row the first
    // entry whose offset lies beyond it; the number of jumps follows from the
    // row length, and the last may be a filler.
    const std::size_t tail = fixedEnd_;
    if (tail < 2) {
        damagedPage("a row on page ", pageNumber_, " is too short.");
    }
    rowVariableCount_ = row_[tail - 1];
    std::size_t jumps = (rowSize_ - 1) / 256;
    if (tail < 2 + jumps + rowVariableCount_ + 1) {
        damagedPage("the variable columns of a row on page ", pageNumber_, " do not fit.");
    }
    const std::size_t firstEntry = tail - 2 - jumps;
    const std::size_t lowestEntry = firstEntry - rowVariableCount_;
    if (lowestEntry / 256 < jumps) {
        --jumps;
    }
    jet3JumpTable_ = tail - 2;
    jet3FirstEntry_ = firstEntry;
    jet3Jumps_ = jumps;
    jet3OffsetsRead_ = false;
    fixedEnd_ = lowestEntry;
}

void TableReaderImpl::readJet3VariableOffsets() {
    variableOffsets_.resize(rowVariableCount_ + 1);
    std::size_t jumpsUsed = 0;
    for (std::size_t i = 0; i <= rowVariableCount_; ++i) {
        while (jumpsUsed < jet3Jumps_ && row_[jet3JumpTable_ - jumpsUsed] == i) {
            ++jumpsUsed;
        }
        variableOffsets_[i] = row_[jet3FirstEntry_ - i] + 256 * jumpsUsed;
    }
    jet3OffsetsRead_ = true;
}

} // namespace kelvara::driver::detail
