#include "driver/core/table_definition.hpp"

#include "driver/core/bytes.hpp"
#include "driver/core/file_error.hpp"
#include "driver/core/page_cursor.hpp"
#include "driver/core/statement_stop.hpp"

#include <algorithm>
#include <numeric>
#include <mutex>
#include <set>
#include <utility>

namespace kelvara::driver::detail {
namespace {

// Positions in a table definition, which differ between Jet 3 and Jet 4.
struct DefinitionFormat {
    std::size_t variableColumnCount;
    std::size_t columnCount;
    std::size_t realIndexCount;
    std::size_t usageMap;
    std::size_t columnsStart;
    std::size_t realIndexEntrySize;
    std::size_t columnEntrySize;
    // Within one column entry:
    std::size_t columnNumber;
    std::size_t variableIndex;
    std::size_t precision;
    std::size_t flags;
    std::size_t extraFlags; // 0: none in this format
    std::size_t fixedOffset;
    std::size_t length;
};

constexpr DefinitionFormat kJet3{23, 25, 31, 35, 43, 8, 18, 1, 3, 11, 13, 0, 14, 16};
constexpr DefinitionFormat kJet4{43, 45, 51, 55, 63, 12, 25, 5, 7, 11, 15, 16, 21, 23};

constexpr unsigned char kComplexType = 0x12;
constexpr unsigned char kFixedColumn = 0x01;
constexpr unsigned char kCalculatedColumn = 0xC0; // in the extra flags
// A calculated value's header: 16 bytes, then the 32-bit length of the
// result; together with its padding it adds this much to the column's length.
constexpr std::uint16_t kCalculatedOverhead = 23;
constexpr unsigned char kAutoNumber = 0x04;
constexpr unsigned char kAutoGuid = 0x40;

// A definition longer than this many pages is a loop in a damaged file.
constexpr std::size_t kMaxDefinitionPages = 1024;

// Usage maps are rows of data pages that name no table as their owner.
constexpr std::uint32_t kUsageMapOwner = 0;

// Where a definition records its row count and whether it is one of Jet's
// own tables.
constexpr std::size_t kJet3RowCount = 12;
constexpr std::size_t kJet4RowCount = 16;
constexpr std::size_t kJet3TableType = 20;
constexpr std::size_t kJet4TableType = 40;
constexpr unsigned char kJetTable = 0x53;

bool isJetTable(const std::string& name) {
    return name == "MSysObjects" || name == "MSysACEs" || name == "MSysQueries" ||
           name == "MSysRelationships";
}

ColumnKind kindOf(unsigned char type) {
    switch (type) {
    case 0x01:
        return ColumnKind::Bool;
    case 0x02:
        return ColumnKind::Byte;
    case 0x03:
        return ColumnKind::Int16;
    case 0x04:
        return ColumnKind::Int32;
    case 0x05:
        return ColumnKind::Money;
    case 0x06:
        return ColumnKind::Float32;
    case 0x07:
        return ColumnKind::Float64;
    case 0x08:
        return ColumnKind::DateTime;
    case 0x09:
    case 0x11: // a fixed binary column longer than 255 bytes
        return ColumnKind::Binary;
    case 0x0A:
        return ColumnKind::Text;
    case 0x0B:
        return ColumnKind::Ole;
    case 0x0C:
        return ColumnKind::Memo;
    case 0x0F:
        return ColumnKind::Guid;
    case 0x10:
        return ColumnKind::Numeric;
    case 0x13:
        return ColumnKind::Int64;
    case 0x14:
        return ColumnKind::ExtendedDateTime;
    default:
        return ColumnKind::Unsupported;
    }
}

// The definition as one run of bytes: the first page whole, then each
// continuation page without its 8-byte header, which is how offsets in a
// definition count.
class DefinitionBytes {
public:
    DefinitionBytes(const DatabaseFile& file, std::uint32_t first, const std::string& table)
        : file_(file), table_(table) {
        const unsigned pageSize = file.pages->pageSize();
        std::vector<unsigned char> page(pageSize);
        std::set<std::uint32_t> seen;
        for (std::uint32_t number = first; number != 0;) {
            if (!seen.insert(number).second || seen.size() > kMaxDefinitionPages) {
                fail("its pages form a loop.");
            }
            file.pages->read(number, page.data());
            if (page[0] != kTableDefinitionPage) {
                fail("page " + std::to_string(number) + " is not part of a table definition.");
            }
            bytes_.insert(bytes_.end(), page.begin() + (number == first ? 0 : 8), page.end());
            number = le32(page.data() + 4);
        }
    }

    [[noreturn]] void fail(const std::string& what) const {
        throwDamaged(file_.pages->path(), "the definition of table '" + table_ + "': " + what);
    }

    const unsigned char* at(std::size_t offset, std::size_t size) const {
        if (offset > bytes_.size() || size > bytes_.size() - offset) {
            fail("it is cut short.");
        }
        return bytes_.data() + offset;
    }

    std::uint16_t u16(std::size_t offset) const { return le16(at(offset, 2)); }
    std::uint32_t u32(std::size_t offset) const { return le32(at(offset, 4)); }

private:
    const DatabaseFile& file_;
    const std::string& table_;
    std::vector<unsigned char> bytes_;
};

std::string columnName(const DatabaseFile& file, const DefinitionBytes& bytes, std::size_t& pos) {
    std::string name;
    if (file.isJet3()) {
        const std::size_t length = *bytes.at(pos, 1);
        file.codePage.append(bytes.at(pos + 1, length), length, name);
        pos += 1 + length;
    } else {
        const std::size_t length = bytes.u16(pos);
        appendUtf16le(bytes.at(pos + 2, length), length, name);
        pos += 2 + length;
    }
    return name;
}

// The kind and length of a column of a type this driver does not know: its
// bytes, which a reader can still use.
void describeUnknown(bool fixed, std::uint16_t length, ColumnInfo& info, ColumnLayout& layout) {
    layout.storage = Storage::Raw;
    info.kind = fixed ? ColumnKind::FixedBinary : ColumnKind::Ole;
    info.maxLength = fixed ? length : 0;
}

void describeLength(const DatabaseFile& file, const unsigned char* entry,
                    const DefinitionFormat& format, std::uint16_t length, ColumnInfo& info) {
    if (info.kind == ColumnKind::Text) {
        // Jet 4 counts the bytes of UTF-16 text, Jet 3 one byte per character.
        info.maxLength = file.isJet3() ? length : length / 2U;
    } else if (info.kind == ColumnKind::Binary) {
        info.maxLength = length;
    } else if (info.kind == ColumnKind::Numeric) {
        info.precision = entry[format.precision];
        info.scale = entry[format.precision + 1];
    }
}

void describeColumn(const DatabaseFile& file, const unsigned char* entry,
                    const DefinitionFormat& format, ColumnInfo& info, ColumnLayout& layout) {
    const unsigned char flags = entry[format.flags];
    const unsigned char extraFlags = format.extraFlags == 0 ? 0 : entry[format.extraFlags];
    const std::uint16_t length = le16(entry + format.length);
    layout.storedType = entry[0];
    layout.number = le16(entry + format.columnNumber);
    layout.fixed = (flags & kFixedColumn) != 0;
    layout.fixedOffset = le16(entry + format.fixedOffset);
    layout.varIndex = le16(entry + format.variableIndex);
    layout.size = length;

    info.kind = kindOf(entry[0]);
    if (entry[0] == kComplexType && !file.isJet3()) {
        // The key of the column's values in hidden tables; what they are
        // is known once the database's catalog is at hand.
        layout.storage = Storage::ComplexKey;
        layout.complexId = le32(entry + format.precision);
        info.kind = ColumnKind::Int32;
    } else if ((extraFlags & kCalculatedColumn) != 0) {
        layout.storage = Storage::Calculated;
    } else if (info.kind == ColumnKind::Unsupported) {
        describeUnknown(layout.fixed, length, info, layout);
    }
    describeLength(file, entry, format, length, info);
    info.autoNumber = (info.kind == ColumnKind::Int32 && (flags & kAutoNumber) != 0) ||
                      (info.kind == ColumnKind::Guid && (flags & kAutoGuid) != 0);
    // A Yes/No value is its null bit and so is never NULL; neither is an
    // AutoNumber.
    info.nullable = info.kind != ColumnKind::Bool && !info.autoNumber;
    layout.kind = info.kind;
    layout.scale = info.scale;
}

// The record that lists a table's pages. The page it lies on is checked
// first: another table's page in its place would give a list of the wrong
// pages, or of none.
std::vector<unsigned char> readUsageMap(const DatabaseFile& file, std::uint32_t pointer,
                                        const std::string& table) {
    const std::uint32_t pageNumber = pointer >> 8;
    std::vector<unsigned char> page(file.pages->pageSize());
    file.pages->read(pageNumber, page.data());
    if (page[0] != kDataPage || le32(page.data() + 4) != kUsageMapOwner) {
        throwTableDamaged(file.pages->path(), table,
                          "page " + std::to_string(pageNumber) +
                              " should hold the list of its pages but does not.");
    }
    return readPointedRow(file, pointer);
}

// The definition's indexes, after the column names: one entry for each
// tree of entries ("real" index: its columns and top page), then one for each
// index the user sees (which tree it uses, whether it is the primary key),
// then the names of the latter. Foreign keys share their table's trees.
struct RealIndexFormat {
    std::size_t size;
    std::size_t columns;
    std::size_t rootPage;
    std::size_t flags;
    std::size_t logicalSize;
    std::size_t logicalRealIndex;
    std::size_t logicalType;
};
constexpr RealIndexFormat kJet3Indexes{39, 0, 34, 38, 20, 4, 19};
constexpr RealIndexFormat kJet4Indexes{52, 4, 38, 46, 28, 8, 23};
constexpr std::size_t kIndexColumnSlots = 10;
constexpr std::uint16_t kNoColumn = 0xFFFF;
constexpr unsigned char kAscendingColumn = 0x01;
constexpr unsigned char kUniqueIndex = 0x01;
constexpr unsigned char kIgnoresNulls = 0x02;
constexpr unsigned char kPrimaryKeyIndex = 0x01;
constexpr unsigned char kForeignKeyIndex = 0x02;

std::vector<IndexInfo> readIndexes(const DatabaseFile& file, const DefinitionBytes& bytes,
                                   const DefinitionFormat& format, std::size_t realCount,
                                   std::size_t pos, const std::vector<ColumnLayout>& layouts) {
    const RealIndexFormat& f = file.isJet3() ? kJet3Indexes : kJet4Indexes;
    const std::size_t logicalCount = bytes.u32(file.isJet3() ? 27 : 47);
    if (logicalCount > 1000)
        bytes.fail("it lists too many indexes.");
    std::vector<IndexInfo> real(realCount);
    for (std::size_t r = 0; r < realCount; ++r, pos += f.size) {
        const unsigned char* entry = bytes.at(pos, f.size);
        IndexInfo& info = real[r];
        for (std::size_t slot = 0; slot < kIndexColumnSlots; ++slot) {
            const std::uint16_t number = le16(entry + f.columns + 3 * slot);
            if (number == kNoColumn)
                continue;
            const auto found = std::find_if(layouts.begin(), layouts.end(), [&](const ColumnLayout& l) {
                return l.number == number;
            });
            if (found == layouts.end())
                bytes.fail("an index names a column it does not have.");
            info.columns.push_back(static_cast<std::size_t>(found - layouts.begin()));
            info.ascending.push_back((entry[f.columns + 3 * slot + 2] & kAscendingColumn) != 0);
        }
        info.rootPage = le32(entry + f.rootPage);
        info.unique = (entry[f.flags] & kUniqueIndex) != 0;
        info.ignoresNulls = (entry[f.flags] & kIgnoresNulls) != 0;
        info.distinctKeys = bytes.u32(format.columnsStart + r * format.realIndexEntrySize +
                                 (file.isJet3() ? 0 : 4));
    }
    std::vector<IndexInfo> logical;
    std::vector<unsigned char> types;
    for (std::size_t l = 0; l < logicalCount; ++l, pos += f.logicalSize) {
        const unsigned char* entry = bytes.at(pos, f.logicalSize);
        const std::uint32_t realNumber = le32(entry + f.logicalRealIndex);
        if (realNumber >= real.size())
            bytes.fail("an index names a tree it does not have.");
        logical.push_back(real[realNumber]);
        types.push_back(entry[f.logicalType]);
    }
    std::vector<IndexInfo> indexes;
    for (std::size_t l = 0; l < logicalCount; ++l) {
        logical[l].name = columnName(file, bytes, pos);
        logical[l].primaryKey = types[l] == kPrimaryKeyIndex;
        if (types[l] != kForeignKeyIndex)
            indexes.push_back(std::move(logical[l]));
    }
    return indexes;
}

// Index pages name the definition they belong to where data pages name
// their table's.
constexpr unsigned char kIndexNodePage = 0x03;
constexpr unsigned char kIndexLeafPage = 0x04;
constexpr std::size_t kPageOwner = 4;
constexpr std::uint16_t kDeletedRow = 0x8000;

// Whether a data page holds a row that is not deleted.
bool holdsLiveRows(const DatabaseFile& file, const unsigned char* page) {
    if (page[0] != kDataPage) {
        return false;
    }
    const unsigned offset = file.rowCountOffset();
    const unsigned count = le16(page + offset);
    if (offset + 2 + 2 * std::size_t{count} > file.pages->pageSize()) {
        return true; // damaged, so not to be passed over
    }
    for (unsigned row = 0; row < count; ++row) {
        if ((le16(page + offset + 2 + 2 * row) & kDeletedRow) == 0) {
            return true;
        }
    }
    return false;
}

// The first data page holding live rows that names `owner`, or 0, from one
// reading of every page of the file, kept with it. A statement stopped on
// the way leaves nothing behind, and the next asks again.
std::uint32_t pageWithLiveRowsOf(const DatabaseFile& file, std::uint32_t owner) {
    const std::lock_guard lock(file.liveRowOwnersLock);
    if (!file.liveRowOwners) {
        std::vector<std::pair<std::uint32_t, std::uint32_t>> owners;
        std::vector<unsigned char> page(file.pages->pageSize());
        for (std::uint32_t number = 1; number < file.pages->pageCount(); ++number) {
            checkStop();
            file.pages->read(number, page.data());
            if (holdsLiveRows(file, page.data())) {
                owners.emplace_back(le32(page.data() + kPageOwner), number);
            }
        }
        // Sorted by owner, then page: the first of each owner's pages stays.
        std::sort(owners.begin(), owners.end());
        owners.erase(std::unique(owners.begin(), owners.end(),
                                 [](const auto& a, const auto& b) { return a.first == b.first; }),
                     owners.end());
        file.liveRowOwners = std::move(owners);
    }
    const auto found = std::lower_bound(file.liveRowOwners->begin(), file.liveRowOwners->end(),
                                        std::pair<std::uint32_t, std::uint32_t>{owner, 0});
    return found != file.liveRowOwners->end() && found->first == owner ? found->second : 0;
}

// Whether the table's list of pages marks none. A list that cannot be read
// is left to the reader, which reports it.
bool marksNoPage(const DatabaseFile& file, const TableDefinition& definition) {
    try {
        PageCursor pages(file, definition.usageMap, definition.name);
        std::uint32_t marked = 0;
        return !pages.next(marked);
    } catch (const DriverError&) {
        return false;
    }
}

// An empty table is tied to the page its definition was reached at by
// nothing the reader checks on the way (each page a list marks is checked
// to name the definition as its owner, and the rows found against the count
// the definition records): were two definitions swapped, a table would be
// read through an empty table's and give no rows without an error. The top
// pages of its indexes name the definition they belong to; failing those,
// no data page may hold live rows in its name.
void checkEmptyTableOwnsDefinition(const DatabaseFile& file, const TableDefinition& definition) {
    if (definition.recordedRows > 0 || !marksNoPage(file, definition)) {
        return;
    }
    std::vector<unsigned char> page(file.pages->pageSize());
    bool namesAnother = false;
    for (const IndexInfo& index : definition.indexes) {
        if (index.rootPage == 0 || index.rootPage >= file.pages->pageCount()) {
            continue;
        }
        file.pages->read(index.rootPage, page.data());
        if (page[0] != kIndexNodePage && page[0] != kIndexLeafPage) {
            continue;
        }
        if (le32(page.data() + kPageOwner) == definition.definitionPage) {
            return;
        }
        namesAnother = true;
    }
    if (namesAnother) {
        throwTableDamaged(file.pages->path(), definition.name,
                          "page " + std::to_string(definition.definitionPage) +
                              " should hold its definition but holds another table's.");
    }
    if (const std::uint32_t stray = pageWithLiveRowsOf(file, definition.definitionPage)) {
        throwTableDamaged(file.pages->path(), definition.name,
                          "page " + std::to_string(stray) +
                              " holds its rows but the list of its pages leaves it out.");
    }
}

} // namespace

void applyResultType(unsigned char resultType, ColumnInfo& info, ColumnLayout& layout) {
    info.kind = kindOf(resultType);
    if (info.kind == ColumnKind::Unsupported) {
        describeUnknown(false, 0, info, layout);
    } else if (info.kind == ColumnKind::Text) {
        info.maxLength = layout.size > kCalculatedOverhead
                             ? (layout.size - kCalculatedOverhead) / 2U
                             : 0;
    } else if (info.kind == ColumnKind::Numeric) {
        // Each value carries its own scale; the column holds Access's widest
        // decimals.
        info.precision = 28;
        info.scale = 0;
    }
    info.nullable = info.kind != ColumnKind::Bool;
    layout.kind = info.kind;
}

std::vector<unsigned char> readPointedRow(const DatabaseFile& file, std::uint32_t pointer) {
    const std::uint32_t pageNumber = pointer >> 8;
    const unsigned rowIndex = pointer & 0xFFU;
    const unsigned pageSize = file.pages->pageSize();
    std::vector<unsigned char> page(pageSize);
    file.pages->read(pageNumber, page.data());
    const unsigned offset = file.rowCountOffset();
    const unsigned count = le16(page.data() + offset);
    if (page[0] != kDataPage || rowIndex >= count ||
        offset + 2 + 2 * std::size_t{count} > pageSize) {
        throwDamaged(file.pages->path(), "row " + std::to_string(rowIndex) + " of page " +
                                             std::to_string(pageNumber) + " does not exist.");
    }
    const std::size_t start = le16(page.data() + offset + 2 + 2 * rowIndex) & 0x1FFFU;
    const std::size_t end =
        rowIndex == 0 ? pageSize : (le16(page.data() + offset + 2 * rowIndex) & 0x1FFFU);
    if (start >= end || end > pageSize) {
        throwDamaged(file.pages->path(), "row " + std::to_string(rowIndex) + " of page " +
                                             std::to_string(pageNumber) + " is misplaced.");
    }
    return {page.begin() + static_cast<std::ptrdiff_t>(start),
            page.begin() + static_cast<std::ptrdiff_t>(end)};
}

TableDefinition readTableDefinition(const DatabaseFile& file, std::uint32_t page,
                                    const std::string& name) {
    const DefinitionBytes bytes(file, page, name);
    const DefinitionFormat& format = file.isJet3() ? kJet3 : kJet4;

    TableDefinition definition;
    definition.name = name;
    definition.definitionPage = page;
    // Jet's own four tables are of its type and no other table is: a
    // mismatch means another table's definition lies on this page.
    const bool ofJetType =
        *bytes.at(file.isJet3() ? kJet3TableType : kJet4TableType, 1) == kJetTable;
    if (ofJetType != isJetTable(name)) {
        throwTableDamaged(file.pages->path(), name,
                          "page " + std::to_string(page) +
                              " should hold its definition but holds another table's.");
    }
    definition.recordedRows = bytes.u32(file.isJet3() ? kJet3RowCount : kJet4RowCount);
    definition.hasVariableColumns = bytes.u16(format.variableColumnCount) > 0;
    const std::size_t columnCount = bytes.u16(format.columnCount);
    const std::size_t realIndexes = bytes.u32(format.realIndexCount);
    if (realIndexes > 1000) {
        bytes.fail("it lists too many indexes.");
    }

    std::size_t pos = format.columnsStart + realIndexes * format.realIndexEntrySize;
    std::vector<ColumnInfo> columns(columnCount);
    std::vector<ColumnLayout> layouts(columnCount);
    for (std::size_t i = 0; i < columnCount; ++i) {
        describeColumn(file, bytes.at(pos, format.columnEntrySize), format, columns[i], layouts[i]);
        pos += format.columnEntrySize;
    }
    for (std::size_t i = 0; i < columnCount; ++i) {
        columns[i].name = columnName(file, bytes, pos);
    }

    // Columns appear in the order of their numbers.
    std::vector<std::size_t> order(columnCount);
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return layouts[a].number < layouts[b].number;
    });
    for (const std::size_t i : order) {
        definition.columns.push_back(std::move(columns[i]));
        definition.layouts.push_back(layouts[i]);
    }

    definition.usageMap = readUsageMap(file, bytes.u32(format.usageMap), name);
    try {
        definition.indexes = readIndexes(file, bytes, format, realIndexes, pos, definition.layouts);
    } catch (const DriverError&) {
        definition.indexes.clear();
    }
    checkEmptyTableOwnsDefinition(file, definition);
    return definition;
}

} // namespace kelvara::driver::detail
