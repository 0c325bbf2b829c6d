#include "driver/core/table_reader_impl.hpp"

#include "driver/core/index_reader.hpp"

#include "driver/core/bytes.hpp"
#include "driver/core/file_error.hpp"
#include "driver/core/sqlstate.hpp"

#include <algorithm>
#include <cstring>

namespace kelvara::driver::detail {
namespace {

constexpr std::uint16_t kDeletedRow = 0x8000;
constexpr std::uint16_t kMovedRow = 0x4000;
constexpr std::uint16_t kRowOffsetMask = 0x1FFF;

constexpr std::uint32_t kLongValueInline = 0x80000000U;
constexpr std::uint32_t kLongValueOneRow = 0x40000000U;
constexpr std::uint32_t kLongValueKindMask = 0xC0000000U;
constexpr std::size_t kLongValueHeader = 12;

// An extended date is stored as ASCII digits: 19 of days since 0001-01-01,
// a colon, 12 of seconds into the day, 7 of 100 ns ticks, then ":7" and a NUL.
constexpr std::size_t kExtendedDateSize = 42;
constexpr std::size_t kExtendedDateDigits[] = {19, 12, 7};
constexpr std::int64_t kTicksPerSecond = 10000000;
constexpr std::int64_t kTicksPerDay = 86400 * kTicksPerSecond;
// 9999-12-31, counted from 0001-01-01.
constexpr std::int64_t kExtendedDateLastDay = 3652058;

// A calculated value starts with 16 bytes Access keeps for itself and the
// 32-bit length of the result that follows.
constexpr std::size_t kCalculatedLength = 16;
constexpr std::size_t kCalculatedResult = 20;
constexpr std::size_t kCalculatedDecimalBytes = 12;

// A row moved off its page leaves a pointer behind; a chain longer than this
// can only come from a damaged file.
constexpr int kMaxMoves = 8;

// Jet 4 and ACE mark the pages that hold long values with this in place of
// the owning table; Jet 3 names the table there as on its other data pages.
constexpr std::uint32_t kLongValueOwner = 0x4C41564CU; // "LVAL"

std::size_t storedSize(ColumnKind kind) {
    switch (kind) {
    case ColumnKind::Byte:
        return 1;
    case ColumnKind::Int16:
        return 2;
    case ColumnKind::Int32:
    case ColumnKind::Float32:
        return 4;
    case ColumnKind::Money:
    case ColumnKind::Float64:
    case ColumnKind::DateTime:
    case ColumnKind::Int64:
        return 8;
    case ColumnKind::Guid:
        return 16;
    case ColumnKind::Numeric:
        return 17;
    case ColumnKind::ExtendedDateTime:
        return kExtendedDateSize;
    default:
        return 0;
    }
}

} // namespace

TableReaderImpl::TableReaderImpl(std::shared_ptr<const DatabaseFile> file,
                                 TableDefinition definition)
    : file_(std::move(file)), definition_(std::move(definition)),
      cursor_(*file_, definition_.usageMap, definition_.name), pageSize_(file_->pages->pageSize()),
      page_(pageSize_), overflowPage_(pageSize_), longValuePage_(pageSize_) {}

void TableReaderImpl::damaged(const std::string& what) const {
    throwTableDamaged(file_->pages->path(), definition_.name, what);
}

void TableReaderImpl::damagedValue(const char* what) const {
    damaged("a value on page " + std::to_string(pageNumber_) + " " + what);
}

std::optional<std::vector<std::uint32_t>>
TableReaderImpl::seekIndex(std::size_t index, const std::optional<KeyBound>& low,
                           const std::optional<KeyBound>& high) {
    if (index >= definition_.indexes.size())
        return std::nullopt;
    const IndexInfo& info = definition_.indexes[index];
    const ColumnKind kind = definition_.columns[info.columns.front()].kind;
    auto encode = [&](const std::optional<KeyBound>& bound) -> std::optional<EncodedBound> {
        if (!bound)
            return std::nullopt;
        auto key = encodeIndexKey(kind, info.ascending.front(), bound->value);
        if (!key)
            return std::nullopt;
        return EncodedBound{std::move(*key), bound->inclusive};
    };
    const auto encodedLow = encode(low);
    const auto encodedHigh = encode(high);
    if ((low && !encodedLow) || (high && !encodedHigh) || (!low && !high))
        return std::nullopt;
    const std::size_t keyLength = (encodedLow ? encodedLow : encodedHigh)->key.size();
    auto rows = findIndexRows(*file_, info.rootPage, keyLength, encodedLow, encodedHigh,
                              info.distinctKeys == 0);
    if (!rows || !pointsToLiveRows(*rows))
        return std::nullopt;
    return rows;
}

std::optional<std::vector<std::uint32_t>> TableReaderImpl::seekIndexEnd(std::size_t index,
                                                                        bool greatest) {
    if (!canSeek(index))
        return std::nullopt;
    const IndexInfo& info = definition_.indexes[index];
    const std::size_t keyLength = indexKeyLength(definition_.columns[info.columns.front()].kind);
    const bool mayBeEmpty = info.distinctKeys == 0;
    auto rows = greatest ? findIndexLast(*file_, info.rootPage, keyLength, mayBeEmpty)
                         : findIndexRows(*file_, info.rootPage, keyLength, std::nullopt,
                                         std::nullopt, mayBeEmpty, 1);
    if (!rows || !pointsToLiveRows(*rows))
        return std::nullopt;
    return rows;
}

bool TableReaderImpl::canSeek(std::size_t index) const {
    if (index >= definition_.indexes.size() || file_->isJet3())
        return false;
    const IndexInfo& info = definition_.indexes[index];
    return info.ascending.front() && indexSearchable(definition_.columns[info.columns.front()].kind);
}

std::optional<IndexEntries> TableReaderImpl::readIndex(std::size_t index) {
    if (!canSeek(index))
        return std::nullopt;
    const IndexInfo& info = definition_.indexes[index];
    const ColumnKind kind = definition_.columns[info.columns.front()].kind;
    return readIndexEntries(*file_, info.rootPage, indexKeyLength(kind), info.distinctKeys == 0);
}

std::optional<std::string> TableReaderImpl::indexKey(std::size_t index, const Value& value) const {
    if (!canSeek(index))
        return std::nullopt;
    const IndexInfo& info = definition_.indexes[index];
    return encodeIndexKey(definition_.columns[info.columns.front()].kind, true, value);
}

// An index Access keeps points only to live rows of its own table; a
// pointer elsewhere means the index is out of step with the data.
bool TableReaderImpl::pointsToLiveRows(const std::vector<std::uint32_t>& pointers) {
    const unsigned rowCountOffset = file_->rowCountOffset();
    std::uint32_t loaded = 0;
    for (const std::uint32_t pointer : pointers) {
        const std::uint32_t number = pointer >> 8;
        if (number == 0 || number >= file_->pages->pageCount())
            return false;
        if (number != loaded) {
            file_->pages->read(number, overflowPage_.data());
            loaded = number;
            if (!ownedBy(overflowPage_.data(), definition_.definitionPage))
                return false;
        }
        const unsigned count = le16(overflowPage_.data() + rowCountOffset);
        const unsigned row = pointer & 0xFFU;
        if (row >= count || rowCountOffset + 2 + 2 * std::size_t{count} > pageSize_)
            return false;
        if ((le16(overflowPage_.data() + rowCountOffset + 2 + 2 * row) & kDeletedRow) != 0)
            return false;
    }
    return true;
}

bool TableReaderImpl::moveTo(std::uint32_t rowPointer) {
    onRow_ = false;
    pageLoaded_ = false;
    const std::uint32_t number = rowPointer >> 8;
    if (number == 0 || number >= file_->pages->pageCount())
        return false;
    if (number != pageNumber_ || rowCount_ == 0) {
        readPage(number);
        if (!ownedBy(page_.data(), definition_.definitionPage))
            return false;
        rowCount_ = le16(page_.data() + file_->rowCountOffset());
        pageNumber_ = number;
    }
    if ((rowPointer & 0xFFU) >= rowCount_ ||
        file_->rowCountOffset() + 2 + 2 * std::size_t{rowCount_} > pageSize_)
        return false;
    onRow_ = loadRow(rowPointer & 0xFFU);
    rowPointer_ = rowPointer;
    return onRow_;
}

void TableReaderImpl::cachePages(std::size_t pages) {
    cachedNumbers_.assign(pages, 0);
    cachedPages_.reset(pages == 0 ? nullptr : new unsigned char[pages * pageSize_]);
    cachedSlots_.clear();
    slotsUsed_ = 0;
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
        if (!pageLoaded_ && !loadNextPage()) {
            // Checked once: a caller that reads on past damage gets to the end.
            if (!finished_) {
                finished_ = true;
                checkRowsFound();
            }
            return false;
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
    const unsigned rowCountOffset = file_->rowCountOffset();
    if (!cursor_.next(number)) {
        return false;
    }
    // Access keeps a table's usage map exact: every page it marks is one of
    // the table's data pages. Anything else there is damage, and skipping it
    // would lose the page's rows without a word.
    file_->pages->read(number, page_.data());
    if (!ownedBy(page_.data(), definition_.definitionPage)) {
        damaged("page " + std::to_string(number) + " should hold its rows but does not.");
    }
    rowCount_ = le16(page_.data() + rowCountOffset);
    if (rowCountOffset + 2 + 2 * std::size_t{rowCount_} > pageSize_) {
        damaged("data page " + std::to_string(number) + " lists too many rows.");
    }
    pageNumber_ = number;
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
    const unsigned rowCountOffset = file_->rowCountOffset();
    const unsigned count = le16(page + rowCountOffset);
    if (rowIndex >= count || rowCountOffset + 2 + 2 * std::size_t{count} > pageSize_) {
        damaged("row " + std::to_string(rowIndex) + " of page " + std::to_string(pageNumber) +
                " does not exist.");
    }
    const std::uint16_t raw = le16(page + rowCountOffset + 2 + 2 * rowIndex);
    flags = raw & static_cast<std::uint16_t>(~kRowOffsetMask);
    start = raw & kRowOffsetMask;
    end = rowIndex == 0 ? pageSize_ : (le16(page + rowCountOffset + 2 * rowIndex) & kRowOffsetMask);
    if ((flags & kDeletedRow) != 0) {
        return;
    }
    if (start < rowCountOffset + 2 + 2 * std::size_t{count} || start >= end || end > pageSize_) {
        damaged("row " + std::to_string(rowIndex) + " of page " + std::to_string(pageNumber) +
                " has an impossible position.");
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

bool TableReaderImpl::loadRow(unsigned rowIndex) {
    std::size_t start = 0;
    std::size_t end = 0;
    std::uint16_t flags = 0;
    locateRow(page_.data(), pageNumber_, rowIndex, start, end, flags);
    if ((flags & kDeletedRow) != 0) {
        return false;
    }
    row_ = page_.data() + start;
    rowSize_ = end - start;
    for (int moves = 0; (flags & kMovedRow) != 0; ++moves) {
        if (rowSize_ < 4 || moves == kMaxMoves) {
            damaged("a moved row on page " + std::to_string(pageNumber_) + " cannot be found.");
        }
        const std::uint32_t pointer = le32(row_);
        row_ = findRow(pointer, RowKind::Moved, overflowPage_, rowSize_);
        flags = le16(overflowPage_.data() + file_->rowCountOffset() + 2 + 2 * (pointer & 0xFFU)) &
                kMovedRow;
    }
    crackRow();
    return true;
}

void TableReaderImpl::crackRow() {
    const std::size_t countSize = file_->isJet3() ? 1 : 2;
    if (rowSize_ < countSize) {
        damaged("a row on page " + std::to_string(pageNumber_) + " is too short.");
    }
    rowColumns_ = file_->isJet3() ? row_[0] : le16(row_);
    const std::size_t maskSize = (rowColumns_ + 7) / 8;
    if (rowSize_ < countSize + maskSize) {
        damaged("a row on page " + std::to_string(pageNumber_) + " is too short.");
    }
    nullMask_ = row_ + rowSize_ - maskSize;
    fixedEnd_ = rowSize_ - maskSize;
    rowVariableCount_ = 0;
    if (!definition_.hasVariableColumns) {
        return;
    }
    if (file_->isJet3()) {
        crackJet3VariableOffsets();
        return;
    }
    const std::size_t tail = fixedEnd_;
    if (tail < countSize + 2) {
        damaged("a row on page " + std::to_string(pageNumber_) + " is too short.");
    }
    rowVariableCount_ = le16(row_ + tail - 2);
    const std::size_t tableSize = 2 * (std::size_t{rowVariableCount_} + 1);
    if (tail < countSize + 2 + tableSize) {
        damaged("the variable columns of a row on page " + std::to_string(pageNumber_) +
                " do not fit.");
    }
    variableOffsets_.resize(rowVariableCount_ + 1);
    for (std::size_t i = 0; i <= rowVariableCount_; ++i) {
        variableOffsets_[i] = le16(row_ + tail - 4 - 2 * i);
    }
    fixedEnd_ = tail - 2 - tableSize;
}

void TableReaderImpl::crackJet3VariableOffsets() {
    // Jet 3 keeps one-byte offsets. A jump table, just before the variable
    // column count, lists for each 256-byte stretch of the row the first
    // entry whose offset lies beyond it; the number of jumps follows from the
    // row length, and the last may be a filler.
    const std::size_t tail = fixedEnd_;
    if (tail < 2) {
        damaged("a row on page " + std::to_string(pageNumber_) + " is too short.");
    }
    rowVariableCount_ = row_[tail - 1];
    std::size_t jumps = (rowSize_ - 1) / 256;
    if (tail < 2 + jumps + rowVariableCount_ + 1) {
        damaged("the variable columns of a row on page " + std::to_string(pageNumber_) +
                " do not fit.");
    }
    const std::size_t firstEntry = tail - 2 - jumps;
    const std::size_t lowestEntry = firstEntry - rowVariableCount_;
    if (lowestEntry / 256 < jumps) {
        --jumps;
    }
    variableOffsets_.resize(rowVariableCount_ + 1);
    std::size_t jumpsUsed = 0;
    for (std::size_t i = 0; i <= rowVariableCount_; ++i) {
        while (jumpsUsed < jumps && row_[tail - 2 - jumpsUsed] == i) {
            ++jumpsUsed;
        }
        variableOffsets_[i] = row_[firstEntry - i] + 256 * jumpsUsed;
    }
    fixedEnd_ = lowestEntry;
}

bool TableReaderImpl::nullBit(std::uint16_t number) const {
    return number < rowColumns_ &&
           ((static_cast<unsigned>(nullMask_[number / 8]) >> (number % 8)) & 1U) != 0;
}

TableReaderImpl::Field TableReaderImpl::field(const ColumnLayout& layout) const {
    Field result;
    if (!nullBit(layout.number)) {
        return result;
    }
    const std::size_t countSize = file_->isJet3() ? 1 : 2;
    std::size_t start = 0;
    std::size_t end = 0;
    if (layout.fixed) {
        start = countSize + layout.fixedOffset;
        end = start + layout.size;
    } else {
        if (layout.varIndex >= rowVariableCount_) {
            return result;
        }
        start = variableOffsets_[layout.varIndex];
        end = variableOffsets_[layout.varIndex + 1U];
    }
    if (start < countSize || start > end || end > fixedEnd_) {
        damagedValue("lies outside its row.");
    }
    result.data = row_ + start;
    result.size = end - start;
    result.present = true;
    return result;
}

void TableReaderImpl::read(std::size_t column, Value& out) {
    if (!onRow_ || column >= definition_.layouts.size()) {
        throw DriverError(sqlstate::kInvalidCursorState, "There is no current row to read.");
    }
    const ColumnLayout& layout = definition_.layouts[column];
    if (layout.kind == ColumnKind::Bool && layout.storage == Storage::Plain) {
        // A Yes/No value is its null bit; it is never NULL.
        out.type = Value::Type::Bool;
        out.boolean = nullBit(layout.number);
        return;
    }
    const Field stored = field(layout);
    if (!stored.present) {
        out.type = layout.kind == ColumnKind::Bool ? Value::Type::Bool : Value::Type::Null;
        out.boolean = false;
        return;
    }
    switch (layout.storage) {
    case Storage::Plain:
        decodePlain(layout, stored, out);
        return;
    case Storage::Calculated:
        decodeCalculated(layout, stored, out);
        return;
    case Storage::ValueList:
        decodeValueList(layout, stored, out);
        return;
    case Storage::ComplexKey:
        decodeFixed(layout, stored, out);
        return;
    case Storage::Raw:
        out.type = Value::Type::Binary;
        out.bytes.assign(stored.data, stored.data + stored.size);
        return;
    case Storage::VersionHistory:
        break;
    }
    out.type = Value::Type::Null;
}

void TableReaderImpl::decodePlain(const ColumnLayout& layout, const Field& stored, Value& out) {
    switch (layout.kind) {
    case ColumnKind::Text:
        out.type = Value::Type::Text;
        out.bytes.clear();
        decodeText(stored.data, stored.size, out.bytes);
        return;
    case ColumnKind::Memo:
        readLongValue(stored, longValue_);
        out.type = Value::Type::Text;
        out.bytes.clear();
        decodeText(longValue_.data(), longValue_.size(), out.bytes);
        return;
    case ColumnKind::Ole:
        readLongValue(stored, longValue_);
        out.type = Value::Type::Binary;
        out.bytes.assign(longValue_.begin(), longValue_.end());
        return;
    case ColumnKind::Binary:
    case ColumnKind::FixedBinary:
        out.type = Value::Type::Binary;
        out.bytes.assign(stored.data, stored.data + stored.size);
        return;
    default:
        decodeFixed(layout, stored, out);
        return;
    }
}

TableReaderImpl::Field TableReaderImpl::calculatedResult(const Field& stored) const {
    if (stored.size < kCalculatedResult) {
        damaged("a calculated value on page " + std::to_string(pageNumber_) + " is cut short.");
    }
    const std::size_t length =
        std::min<std::size_t>(le32(stored.data + kCalculatedLength), stored.size - kCalculatedResult);
    return {stored.data + kCalculatedResult, length, true};
}

void TableReaderImpl::decodeCalculated(const ColumnLayout& layout, const Field& stored,
                                       Value& out) {
    if (layout.kind == ColumnKind::Memo) {
        // A long result is wrapped inside the long value.
        readLongValue(stored, longValue_);
        const Field result = calculatedResult({longValue_.data(), longValue_.size(), true});
        out.type = Value::Type::Text;
        out.bytes.clear();
        decodeText(result.data, result.size, out.bytes);
        return;
    }
    const Field result = calculatedResult(stored);
    if (layout.kind == ColumnKind::Bool) {
        out.type = Value::Type::Bool;
        out.boolean = result.size > 0 && result.data[0] != 0;
    } else if (layout.kind == ColumnKind::Text) {
        out.type = Value::Type::Text;
        out.bytes.clear();
        decodeText(result.data, result.size, out.bytes);
    } else if (result.size == 0) {
        // Access writes a NULL result as an empty one.
        out.type = Value::Type::Null;
    } else if (layout.kind == ColumnKind::Numeric) {
        decodeCalculatedDecimal(result, out);
    } else {
        decodeFixed(layout, result, out);
    }
}

void TableReaderImpl::decodeCalculatedDecimal(const Field& result, Value& out) const {
    // A 16-bit length, the scale, the sign, then the 96-bit magnitude as
    // Windows' DECIMAL keeps it: the high 32 bits, then the low 64, each
    // little-endian.
    if (result.size < 4 + kCalculatedDecimalBytes) {
        damaged("a calculated value on page " + std::to_string(pageNumber_) + " is cut short.");
    }
    const unsigned char* magnitude = result.data + 4;
    out.type = Value::Type::Decimal;
    out.decimal = Decimal{};
    out.decimal.scale = result.data[2];
    out.decimal.negative = result.data[3] != 0;
    out.decimal.magnitude[2] = le32(magnitude);
    out.decimal.magnitude[0] = le32(magnitude + 4);
    out.decimal.magnitude[1] = le32(magnitude + 8);
}

void TableReaderImpl::decodeValueList(const ColumnLayout& layout, const Field& stored,
                                      Value& out) const {
    if (stored.size < 4) {
        damagedValue("is too short.");
    }
    const auto key = static_cast<std::int32_t>(le32(stored.data));
    const auto found = layout.valueLists ? layout.valueLists->find(key)
                                         : ValueLists::const_iterator{};
    if (!layout.valueLists || found == layout.valueLists->end()) {
        out.type = Value::Type::Null;
        return;
    }
    out.type = Value::Type::Text;
    out.bytes = found->second;
}

void TableReaderImpl::decodeFixed(const ColumnLayout& layout, const Field& stored,
                                  Value& out) const {
    if (stored.size < storedSize(layout.kind)) {
        damagedValue("is too short.");
    }
    const unsigned char* p = stored.data;
    switch (layout.kind) {
    case ColumnKind::Byte:
        out.type = Value::Type::Integer;
        out.integer = p[0];
        return;
    case ColumnKind::Int16:
        out.type = Value::Type::Integer;
        out.integer = static_cast<std::int16_t>(le16(p));
        return;
    case ColumnKind::Int32:
        out.type = Value::Type::Integer;
        out.integer = static_cast<std::int32_t>(le32(p));
        return;
    case ColumnKind::Int64:
        out.type = Value::Type::Integer;
        out.integer = static_cast<std::int64_t>(le64(p));
        return;
    case ColumnKind::Money:
        out.type = Value::Type::Money;
        out.integer = static_cast<std::int64_t>(le64(p));
        return;
    case ColumnKind::Float32:
        out.type = Value::Type::Float32;
        out.float32 = leFloat(p);
        return;
    case ColumnKind::Float64:
        out.type = Value::Type::Float64;
        out.float64 = leDouble(p);
        return;
    case ColumnKind::DateTime:
        out.type = Value::Type::DateTime;
        out.float64 = leDouble(p);
        return;
    case ColumnKind::ExtendedDateTime:
        decodeExtendedDate(p, out);
        return;
    case ColumnKind::Guid:
        out.type = Value::Type::Guid;
        std::copy(p, p + 16, out.guid.begin());
        return;
    case ColumnKind::Numeric:
        // A sign byte, then the 96-bit magnitude (in a 128-bit field) as four
        // little-endian 32-bit words, the most significant first.
        out.type = Value::Type::Decimal;
        out.decimal.negative = p[0] != 0;
        out.decimal.scale = layout.scale;
        for (std::size_t word = 0; word < 4; ++word) {
            out.decimal.magnitude[3 - word] = le32(p + 1 + 4 * word);
        }
        return;
    default:
        out.type = Value::Type::Null;
        return;
    }
}

void TableReaderImpl::decodeExtendedDate(const unsigned char* p, Value& out) const {
    std::int64_t parts[3] = {};
    std::size_t pos = 0;
    for (std::size_t part = 0; part < 3; ++part) {
        for (std::size_t digit = 0; digit < kExtendedDateDigits[part]; ++digit, ++pos) {
            if (p[pos] < '0' || p[pos] > '9') {
                damaged("an extended date on page " + std::to_string(pageNumber_) +
                        " is not a date.");
            }
            parts[part] = parts[part] * 10 + (p[pos] - '0');
        }
        pos += part == 0 ? 1 : 0; // the colon after the days
    }
    if (parts[0] > kExtendedDateLastDay || parts[1] >= 86400) {
        damaged("an extended date on page " + std::to_string(pageNumber_) +
                " lies beyond the year 9999.");
    }
    out.type = Value::Type::ExtendedDateTime;
    out.integer = parts[0] * kTicksPerDay + parts[1] * kTicksPerSecond + parts[2];
}

void TableReaderImpl::decodeText(const unsigned char* data, std::size_t size,
                                 std::string& out) const {
    if (file_->isJet3()) {
        file_->codePage.append(data, size, out);
    } else {
        appendJetText(data, size, out);
    }
}

void TableReaderImpl::readLongValue(const Field& stored, std::vector<unsigned char>& out) {
    out.clear();
    if (stored.size < kLongValueHeader) {
        damaged("a long value on page " + std::to_string(pageNumber_) + " is cut short.");
    }
    const std::uint32_t header = le32(stored.data);
    const std::size_t length = header & ~kLongValueKindMask;
    const std::uint32_t pointer = le32(stored.data + 4);
    const std::uint64_t fileBytes = std::uint64_t{file_->pages->pageCount()} * pageSize_;
    if (length > fileBytes) {
        damaged("a long value on page " + std::to_string(pageNumber_) +
                " is longer than the file.");
    }
    switch (header & kLongValueKindMask) {
    case kLongValueInline:
        if (length > stored.size - kLongValueHeader) {
            damaged("a long value on page " + std::to_string(pageNumber_) + " is cut short.");
        }
        out.assign(stored.data + kLongValueHeader, stored.data + kLongValueHeader + length);
        return;
    case kLongValueOneRow: {
        std::size_t size = 0;
        const unsigned char* data = findRow(pointer, RowKind::LongValue, longValuePage_, size);
        // Access stores such a value in a row of exactly its length.
        if (length != size) {
            damaged("page " + std::to_string(pointer >> 8) +
                    " should hold a long value but does not.");
        }
        out.assign(data, data + length);
        return;
    }
    case 0: {
        out.reserve(length);
        std::uint32_t next = pointer;
        for (std::uint32_t hops = 0; out.size() < length; ++hops) {
            if (next == 0 || hops > file_->pages->pageCount()) {
                damaged("a long value that starts on page " + std::to_string(pointer >> 8) +
                        " is cut short.");
            }
            std::size_t size = 0;
            const std::uint32_t page = next >> 8;
            const unsigned char* data = findRow(next, RowKind::LongValue, longValuePage_, size);
            if (size < 4) {
                damaged("a long value row on page " + std::to_string(page) + " is too short.");
            }
            next = le32(data);
            const std::size_t take = std::min(size - 4, length - out.size());
            out.insert(out.end(), data + 4, data + 4 + take);
            // The row that completes the value is the last of its chain and
            // is filled exactly; anything else is a row of another value.
            if (out.size() == length && (next != 0 || take != size - 4)) {
                damaged("page " + std::to_string(page) + " should hold a long value but does not.");
            }
        }
        return;
    }
    default:
        damaged("a long value on page " + std::to_string(pageNumber_) + " has an unknown form.");
    }
}

} // namespace kelvara::driver::detail
