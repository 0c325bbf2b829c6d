#pragma once

#include "driver/core/bytes.hpp"
#include "driver/core/database.hpp"
#include "driver/core/database_file.hpp"
#include "driver/core/page_cursor.hpp"
#include "driver/core/table_definition.hpp"

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace kelvara::driver::detail {

// Reads a table's rows straight from its data pages: walks the pages of the
// usage map, the row offsets of each page (skipping deleted rows, following
// rows moved to another page), splits each row into its fields and decodes
// the bytes of a field only when it is asked for.
class TableReaderImpl final : public TableReader {
public:
    TableReaderImpl(std::shared_ptr<const DatabaseFile> file, TableDefinition definition);

    const std::string& name() const override { return definition_.name; }
    const std::vector<ColumnInfo>& columns() const override { return definition_.columns; }
    bool next() override;
    void read(std::size_t column, Value& out) override;
    std::optional<std::size_t> writeText(std::size_t column, TextForm form, char* out,
                                         std::size_t room) override;
    void rewind() override;
    const std::vector<IndexInfo>& indexes() const override { return definition_.indexes; }
    bool moveTo(std::uint32_t rowPointer) override;
    bool canSeek(std::size_t index) const override;
    IndexReading readIndex(std::size_t index) override;
    std::string fileIdentity() const override { return file_->pages->identity(); }
    std::optional<std::string> indexKey(std::size_t index, const Value& value) const override;
    RowKey currentIndexKey(std::size_t index, std::string& key) override;
    std::uint64_t recordedRows() const override { return definition_.recordedRows; }
    std::uint32_t rowPointer() const override { return rowPointer_; }
    void cachePages(std::size_t pages) override;

private:
    // The flags of a row's offset on its page.
    static constexpr std::uint16_t kDeletedRow = 0x8000;
    static constexpr std::uint16_t kMovedRow = 0x4000;
    static constexpr std::uint16_t kRowOffsetMask = 0x1FFF;

    struct Field {
        const unsigned char* data = nullptr;
        std::size_t size = 0;
        bool present = false; // false: NULL
    };

    bool loadNextPage();
    void readPage(std::uint32_t number);
    void checkRowsFound() const;
    bool loadRow(unsigned rowIndex);
    [[gnu::noinline]] void followMovedRow();
    void locateRow(const unsigned char* page, std::uint32_t pageNumber, unsigned rowIndex,
                   std::size_t& start, std::size_t& end, std::uint16_t& flags) const;
    void rowSpan(const unsigned char* page, unsigned count, std::uint32_t pageNumber,
                 unsigned rowIndex, std::size_t& start, std::size_t& end,
                 std::uint16_t& flags) const;
    void crackRow();
    void crackJet3VariableTable();
    void readJet3VariableOffsets();
    Field field(const ColumnLayout& layout);
    bool nullBit(std::uint16_t number) const;
    [[gnu::noinline]] RowKey setUpIndexKey(std::size_t index, std::string& key);

    void decodePlain(const ColumnLayout& layout, const Field& stored, Value& out);
    void decodeFixed(const ColumnLayout& layout, const Field& stored, Value& out) const;
    void decodeExtendedDate(const unsigned char* data, Value& out) const;
    Field calculatedResult(const Field& stored) const;
    void decodeCalculated(const ColumnLayout& layout, const Field& stored, Value& out);
    void decodeCalculatedDecimal(const Field& result, Value& out) const;
    void decodeValueList(const ColumnLayout& layout, const Field& stored, Value& out) const;
    void decodeText(const unsigned char* data, std::size_t size, std::string& out) const;
    void readLongValue(const Field& field, std::vector<unsigned char>& out);
    // What a row pointer leads to, which decides the pages it may lead to.
    enum class RowKind { Moved, LongValue };
    const unsigned char* findRow(std::uint32_t pointer, RowKind kind,
                                 std::vector<unsigned char>& buffer, std::size_t& size);
    static bool ownedBy(const unsigned char* page, std::uint32_t owner);
    [[noreturn]] void damaged(const std::string& what) const;
    // "<before><page><after>", out of line for the same reason as below.
    [[noreturn, gnu::cold, gnu::noinline]] void damagedPage(const char* before,
                                                            std::uint32_t page,
                                                            const char* after) const;
    // "row <row> of page <page> has an impossible position."
    [[noreturn, gnu::cold, gnu::noinline]] void impossiblePosition(unsigned rowIndex,
                                                                   std::uint32_t page) const;
    // "a value on page <n> <what>", kept out of line so that the paths that
    // read values stay small enough to inline.
    [[noreturn, gnu::cold, gnu::noinline]] void damagedValue(const char* what) const;

    std::shared_ptr<const DatabaseFile> file_;
    TableDefinition definition_;
    PageCursor cursor_;
    unsigned pageSize_;
    bool jet3_;              // one-byte column counts and variable offsets
    unsigned rowCountOffset_; // where a data page lists its rows

    std::vector<unsigned char> page_;         // the current data page
    std::vector<unsigned char> overflowPage_; // the page a moved row lives on
    std::vector<unsigned char> longValuePage_;
    std::vector<unsigned char> longValue_; // a memo or OLE value being put together
    std::uint32_t pageNumber_ = 0;
    unsigned rowCount_ = 0;
    unsigned nextRow_ = 0;
    bool pageLoaded_ = false;
    std::uint32_t rowsFound_ = 0; // live rows since the start
    bool finished_ = false;       // the last page was passed
    bool onRow_ = false;
    std::uint32_t rowPointer_ = 0; // of the current row
    // The pages moveTo() read, each in a slot of its own while slots are
    // free, then in slot n % slots in place of the page there.
    std::unique_ptr<unsigned char[]> cachedPages_; // left uninitialised: unused slots cost nothing
    std::vector<std::uint32_t> cachedNumbers_;     // per slot; 0: empty
    std::unordered_map<std::uint32_t, std::size_t> cachedSlots_;
    std::size_t slotsUsed_ = 0;

    // The current row, split: its shape is checked as it is loaded, but
    // where each variable-length field lies is looked up only when the
    // field is asked for, so that a pass that reads a column or two pays
    // nothing for the others.
    const unsigned char* row_ = nullptr;
    std::size_t rowSize_ = 0;
    unsigned rowColumns_ = 0;
    const unsigned char* nullMask_ = nullptr;
    std::size_t fixedEnd_ = 0; // end of the fixed part and the variable data
    unsigned rowVariableCount_ = 0;
    // Jet 4 and ACE: where in the row the offset of the first variable field
    // lies, each next one two bytes before it.
    std::size_t variableTable_ = 0;
    // Jet 3, whose offsets need the row's jump table: where the table and
    // the one-byte offsets start (each next entry a byte before), the jumps
    // that apply, and the offsets once worked out (rowVariableCount_ + 1).
    std::size_t jet3JumpTable_ = 0;
    std::size_t jet3FirstEntry_ = 0;
    std::size_t jet3Jumps_ = 0;
    bool jet3OffsetsRead_ = false;
    std::vector<std::size_t> variableOffsets_;

    // The index currentIndexKey() was last asked about, and the column it
    // encodes from the row's bytes for it (none: the value is read instead).
    std::size_t keyIndex_ = SIZE_MAX;
    const ColumnLayout* keyColumn_ = nullptr;
    std::size_t keyLength_ = 0; // of its keys
};

// The fields of the current row, here so that read(), writeText() and
// currentIndexKey() inline them.
inline bool TableReaderImpl::nullBit(std::uint16_t number) const {
    return number < rowColumns_ &&
           ((static_cast<unsigned>(nullMask_[number / 8]) >> (number % 8)) & 1U) != 0;
}

inline TableReaderImpl::Field TableReaderImpl::field(const ColumnLayout& layout) {
    Field result;
    if (!nullBit(layout.number)) {
        return result;
    }
    const std::size_t countSize = jet3_ ? 1 : 2;
    std::size_t start = 0;
    std::size_t end = 0;
    if (layout.fixed) {
        start = countSize + layout.fixedOffset;
        end = start + layout.size;
    } else {
        if (layout.varIndex >= rowVariableCount_) {
            return result;
        }
        if (jet3_) {
            if (!jet3OffsetsRead_) {
                readJet3VariableOffsets();
            }
            start = variableOffsets_[layout.varIndex];
            end = variableOffsets_[layout.varIndex + 1U];
        } else {
            const unsigned char* entry = row_ + variableTable_ - 2 * std::size_t{layout.varIndex};
            start = le16(entry);
            end = le16(entry - 2);
        }
    }
    if (start < countSize || start > end || end > fixedEnd_) {
        damagedValue("lies outside its row.");
    }
    result.data = row_ + start;
    result.size = end - start;
    result.present = true;
    return result;
}

} // namespace kelvara::driver::detail
