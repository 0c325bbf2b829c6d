#include "driver/core/table_reader_impl.hpp"

#include "driver/core/bytes.hpp"
#include "driver/core/index_reader.hpp"


// A table reader's index reads: an index's entries, and moving to the rows
// they point to (through a cache of pages).
namespace kelvara::driver::detail {

bool TableReaderImpl::canSeek(std::size_t index) const {
    if (index >= definition_.indexes.size() || file_->isJet3())
        return false;
    const IndexInfo& info = definition_.indexes[index];
    return info.ascending.front() && indexSearchable(definition_.columns[info.columns.front()].kind);
}

IndexReading TableReaderImpl::readIndex(std::size_t index) {
    if (!canSeek(index))
        return {};
    const IndexInfo& info = definition_.indexes[index];
    const ColumnKind kind = definition_.columns[info.columns.front()].kind;
    return readIndexEntries(*file_, info.rootPage, indexKeyLength(kind), info.distinctKeys == 0,
                            definition_.recordedRows);
}

std::optional<std::string> TableReaderImpl::indexKey(std::size_t index, const Value& value) const {
    if (!canSeek(index))
        return std::nullopt;
    const IndexInfo& info = definition_.indexes[index];
    return encodeIndexKey(definition_.columns[info.columns.front()].kind, true, value);
}

// Straight from the stored bytes of a plain column; anything else (a
// calculated column, a value too short, which read() calls damage) the
// way every reader does it. The check of an index asks this of every row:
// what is not the same as for the row before is set up out of the way.
TableReader::RowKey TableReaderImpl::currentIndexKey(std::size_t index, std::string& key) {
    if (index != keyIndex_ || !onRow_ || keyColumn_ == nullptr || key.size() != keyLength_)
        return setUpIndexKey(index, key);
    const Field stored = field(*keyColumn_);
    if (!stored.present)
        return RowKey::Null;
    if (stored.size + 1 < keyLength_)
        return TableReader::currentIndexKey(index, key);
    return encodeStoredKey(keyColumn_->kind, stored.data, key.data()) ? RowKey::Key
                                                                      : RowKey::NoKey;
}

TableReader::RowKey TableReaderImpl::setUpIndexKey(std::size_t index, std::string& key) {
    if (index != keyIndex_) {
        keyIndex_ = index;
        keyColumn_ = nullptr;
        if (canSeek(index)) {
            const ColumnLayout& layout =
                definition_.layouts[definition_.indexes[index].columns.front()];
            if (layout.storage == Storage::Plain) {
                keyColumn_ = &layout;
                keyLength_ = indexKeyLength(layout.kind);
            }
        }
    }
    if (!onRow_ || keyColumn_ == nullptr)
        return TableReader::currentIndexKey(index, key);
    key.resize(keyLength_);
    return currentIndexKey(index, key); // set up: straight through now
}

bool TableReaderImpl::moveTo(std::uint32_t rowPointer) {
    onRow_ = false;
    pageLoaded_ = false;
    const std::uint32_t number = rowPointer >> 8;
    if (number == 0 || number >= file_->pages->pageCount())
        return false;
    if (number != pageNumber_ || rowCount_ == 0) {
        rowCount_ = 0; // until page_ holds a page of this table again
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

} // namespace kelvara::driver::detail
