#include "driver/core/index_reader.hpp"

#include "driver/core/bytes.hpp"
#include "driver/core/error.hpp"
#include "driver/core/statement_stop.hpp"

#include <cmath>
#include <cstring>
#include <set>

namespace kelvara::driver::detail {
namespace {

// An index page: its type, the length of the bytes its entries after the
// first share with the first (stored once), a bit mask that marks where each
// entry ends, then the entries. Jet 4 and ACE layout; Jet 3 files are not
// searched.
constexpr unsigned char kNodePage = 0x03;
constexpr unsigned char kLeafPage = 0x04;
constexpr std::size_t kNextPage = 16;
constexpr std::size_t kPreviousPage = 12;
constexpr std::size_t kTailPage = 20;
constexpr std::size_t kSharedPrefix = 24;
constexpr std::size_t kEntryMask = 27;
constexpr std::size_t kEntryMaskSize = 453;
constexpr std::size_t kEntriesStart = kEntryMask + kEntryMaskSize;
constexpr std::size_t kRowPointerSize = 4;
constexpr std::size_t kChildPointerSize = 4;

// The first byte of a column's bytes in an entry: a value follows, or the
// column is Null (ascending order).
constexpr char kValueFollows = 0x7F;

struct IndexPage {
    bool leaf = false;
    std::uint32_t next = 0;
    std::uint32_t previous = 0;
    std::uint32_t tail = 0; // node pages: the last child, after those of the entries
    std::vector<std::string> entries; // whole, shared prefix restored
};

// A failed check, and the page where it failed: the page read, or the one
// that pointed to a page the file does not have.
struct Damaged {
    std::uint32_t page;
};

std::uint32_t be24(const unsigned char* p) {
    return (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2];
}

std::uint32_t be32(const unsigned char* p) {
    return (std::uint32_t{p[0]} << 24) | be24(p + 1);
}

// Reads and checks page `number`, which page `from` points to.
IndexPage readIndexPage(const DatabaseFile& file, std::uint32_t number, std::uint32_t from,
                        std::size_t minimumEntry) {
    const unsigned pageSize = file.pages->pageSize();
    if (number == 0 || number >= file.pages->pageCount())
        throw Damaged{from};
    if (pageSize <= kEntriesStart)
        throw Damaged{number};
    std::vector<unsigned char> page(pageSize);
    try {
        file.pages->read(number, page.data());
    } catch (const DriverError&) {
        throw Damaged{number};
    }
    IndexPage result;
    if (page.front() != kNodePage && page[0] != kLeafPage)
        throw Damaged{number};
    result.leaf = page[0] == kLeafPage;
    result.next = le32(page.data() + kNextPage);
    result.previous = le32(page.data() + kPreviousPage);
    result.tail = le32(page.data() + kTailPage);
    const std::size_t shared = le16(page.data() + kSharedPrefix);
    const std::size_t entryMinimum = minimumEntry + (result.leaf ? 0 : kChildPointerSize);
    std::string prefix;
    std::size_t start = 0;
    for (std::size_t bit = 0; bit < kEntryMaskSize * 8; ++bit) {
        if ((page[kEntryMask + bit / 8] & (1U << (bit % 8))) == 0)
            continue;
        if (kEntriesStart + bit > pageSize || bit <= start)
            throw Damaged{number};
        std::string entry = prefix;
        entry.append(reinterpret_cast<const char*>(page.data() + kEntriesStart + start), bit - start);
        if (entry.size() < entryMinimum)
            throw Damaged{number};
        if (result.entries.empty()) {
            if (shared > entry.size())
                throw Damaged{number};
            prefix = entry.substr(0, shared);
        }
        result.entries.push_back(std::move(entry));
        start = bit;
    }
    return result;
}

// The page a node entry points to: its last bytes.
std::uint32_t childOf(const std::string& entry) {
    return be32(reinterpret_cast<const unsigned char*>(entry.data()) + entry.size() -
                kChildPointerSize);
}

// The first leaf of the tree: down the first child of each node (its tail
// page when it has no entries).
std::uint32_t firstLeaf(const DatabaseFile& file, std::uint32_t rootPage,
                        std::size_t minimumEntry) {
    std::set<std::uint32_t> seen;
    std::uint32_t number = rootPage;
    std::uint32_t from = rootPage;
    while (true) {
        if (!seen.insert(number).second)
            throw Damaged{number};
        const IndexPage page = readIndexPage(file, number, from, minimumEntry);
        if (page.leaf)
            return number;
        if (page.entries.empty() && page.tail == 0)
            throw Damaged{number};
        from = number;
        number = page.entries.empty() ? page.tail : childOf(page.entries.front());
    }
}

void flipFirstBit(std::string& bytes) {
    bytes[0] = static_cast<char>(bytes[0] ^ 0x80);
}

void invertAll(std::string& bytes) {
    for (char& c : bytes)
        c = static_cast<char>(~c);
}

template <class T> std::string bigEndian(T value) {
    unsigned char raw[sizeof(T)];
    std::memcpy(raw, &value, sizeof(T));
    std::string out(sizeof(T), '\0');
    for (std::size_t i = 0; i < sizeof(T); ++i)
        out[i] = static_cast<char>(raw[sizeof(T) - 1 - i]);
    return out;
}

// Integers: two's complement with the sign bit flipped, so that negative
// numbers come first.
std::string integerKey(std::string bytes) {
    flipFirstBit(bytes);
    return bytes;
}

// Floating point: positive numbers with the sign bit flipped, negative ones
// with every bit inverted, which orders them as numbers.
std::string floatingKey(std::string bytes) {
    if ((static_cast<unsigned char>(bytes[0]) & 0x80) != 0)
        invertAll(bytes);
    else
        flipFirstBit(bytes);
    return bytes;
}

} // namespace

bool indexSearchable(ColumnKind kind) {
    switch (kind) {
    case ColumnKind::Int16:
    case ColumnKind::Int32:
    case ColumnKind::Float32:
    case ColumnKind::Float64:
    case ColumnKind::DateTime:
        return true;
    default:
        return false;
    }
}

std::optional<std::string> encodeIndexKey(ColumnKind kind, bool ascending, const Value& value) {
    if (!ascending || value.isNull())
        return std::nullopt;
    // A whole Double compared with an integer column: the same number.
    std::optional<std::int64_t> whole;
    if (value.type == Value::Type::Integer)
        whole = value.integer;
    else if (value.type == Value::Type::Float64 && std::trunc(value.float64) == value.float64 &&
             std::fabs(value.float64) < 1e15)
        whole = static_cast<std::int64_t>(value.float64);
    std::string body;
    switch (kind) {
    case ColumnKind::Int32:
        if (!whole || *whole < INT32_MIN || *whole > INT32_MAX)
            return std::nullopt;
        body = integerKey(bigEndian(static_cast<std::int32_t>(*whole)));
        break;
    case ColumnKind::Int16:
        if (!whole || *whole < INT16_MIN || *whole > INT16_MAX)
            return std::nullopt;
        body = integerKey(bigEndian(static_cast<std::int16_t>(*whole)));
        break;
    case ColumnKind::Float64:
    case ColumnKind::DateTime: {
        const bool fits = kind == ColumnKind::DateTime ? value.type == Value::Type::DateTime
                                                       : value.type == Value::Type::Float64;
        if (!fits || !std::isfinite(value.float64))
            return std::nullopt;
        body = floatingKey(bigEndian(value.float64 == 0.0 ? 0.0 : value.float64));
        break;
    }
    case ColumnKind::Float32:
        if (value.type != Value::Type::Float32 || !std::isfinite(value.float32))
            return std::nullopt;
        body = floatingKey(bigEndian(value.float32 == 0.0f ? 0.0f : value.float32));
        break;
    default:
        return std::nullopt;
    }
    return std::string(1, kValueFollows) + body;
}

namespace {

// The last leaf of the tree: down the last child of each node.
std::uint32_t lastLeaf(const DatabaseFile& file, std::uint32_t rootPage, std::size_t minimumEntry) {
    std::set<std::uint32_t> seen;
    std::uint32_t number = rootPage;
    std::uint32_t from = rootPage;
    while (true) {
        if (!seen.insert(number).second)
            throw Damaged{number};
        const IndexPage page = readIndexPage(file, number, from, minimumEntry);
        if (page.leaf)
            return number;
        if (page.tail == 0)
            throw Damaged{number};
        from = number;
        number = page.tail;
    }
}

// Walks the leaf chain from the first leaf, checking every page and that
// the entries rise strictly along the chain, and hands each entry (whole)
// to `visit` with the number of its page. Throws Damaged.
// Each leaf names the one before it, and the chain ends at the tree's last
// leaf: a chain cut short or led astray would otherwise end a walk early
// with every page it read in order.
template <class Visit>
void walkLeaves(const DatabaseFile& file, std::uint32_t rootPage, std::size_t minimumEntry,
                bool mayBeEmpty, Visit&& visit) {
    std::uint32_t number = firstLeaf(file, rootPage, minimumEntry);
    std::set<std::uint32_t> leaves;
    std::string previous;
    std::uint32_t previousLeaf = 0;
    while (number != 0) {
        checkStop();
        if (!leaves.insert(number).second)
            throw Damaged{number};
        const IndexPage page =
            readIndexPage(file, number, previousLeaf == 0 ? number : previousLeaf, minimumEntry);
        if (!page.leaf || (page.entries.empty() && !(mayBeEmpty && number == rootPage)))
            throw Damaged{number};
        // The link between two leaves is broken: the damage is named where
        // the walk came from, which is where a leaf moved in from another
        // index (leading on into that index) shows.
        if (previousLeaf != 0 && page.previous != previousLeaf)
            throw Damaged{previousLeaf};
        for (const std::string& entry : page.entries) {
            // Entries rise strictly (key, then row pointer) along the chain.
            if (!previous.empty() && entry <= previous)
                throw Damaged{number};
            previous = entry;
            visit(entry, number);
        }
        previousLeaf = number;
        number = page.next;
    }
    // The chain ended at a leaf that is not the tree's last.
    if (previousLeaf != lastLeaf(file, rootPage, minimumEntry))
        throw Damaged{previousLeaf};
}

std::uint32_t rowPointerOf(const std::string& entry) {
    const auto* pointer =
        reinterpret_cast<const unsigned char*>(entry.data()) + entry.size() - kRowPointerSize;
    return (be24(pointer) << 8) | pointer[3];
}

} // namespace

IndexReading readIndexEntries(const DatabaseFile& file, std::uint32_t rootPage,
                              std::size_t keyLength, bool mayBeEmpty) {
    if (file.isJet3())
        return {};
    try {
        IndexEntries result;
        result.keyLength = keyLength;
        // A Null first column is its flag byte alone.
        walkLeaves(file, rootPage, 1 + kRowPointerSize, mayBeEmpty,
                   [&](const std::string& entry, std::uint32_t page) {
                       const bool null = entry.front() != kValueFollows;
                       if (!null && entry.size() < keyLength + kRowPointerSize)
                           throw Damaged{page};
                       if (!null)
                           result.keys.append(entry, 0, keyLength);
                       (null ? result.nullRows : result.rows).push_back(rowPointerOf(entry));
                   });
        return {std::move(result), 0};
    } catch (const Damaged& damage) {
        // A stopped statement is not damage: its error goes on to the caller.
        return {std::nullopt, damage.page};
    }
}

} // namespace kelvara::driver::detail

namespace kelvara::driver {

std::size_t indexKeyLength(ColumnKind kind) {
    switch (kind) {
    case ColumnKind::Int16:
        return 3;
    case ColumnKind::Int32:
    case ColumnKind::Float32:
        return 5;
    default:
        return 9;
    }
}

} // namespace kelvara::driver
