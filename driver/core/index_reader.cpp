#include "driver/core/index_reader.hpp"

#include "driver/core/bytes.hpp"
#include "driver/core/error.hpp"
#include "driver/core/statement_stop.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <set>
#include <type_traits>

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

// An entry as a page keeps it: the bytes it shares with the page's first
// entry (none for that one), then its own.
struct StoredEntry {
    std::string_view shared;
    std::string_view own;

    std::size_t size() const { return shared.size() + own.size(); }
    char front() const { return shared.empty() ? own.front() : shared.front(); }
    // Appends its first `count` bytes (at most its size) to `out`.
    void appendStart(std::string& out, std::size_t count) const {
        const std::size_t fromShared = std::min(count, shared.size());
        out.append(shared.data(), fromShared);
        out.append(own.data(), count - fromShared);
    }
    void assignTo(std::string& out) const { out.assign(shared).append(own); }
    // Its last four bytes, big-endian (an entry holds at least four).
    std::uint32_t lastWord() const {
        std::uint32_t word = 0;
        if (own.size() >= 4) {
            for (std::size_t i = own.size() - 4; i < own.size(); ++i)
                word = word << 8 | static_cast<unsigned char>(own[i]);
            return word;
        }
        for (std::size_t i = size() - 4; i < size(); ++i)
            word = word << 8 | static_cast<unsigned char>(
                                   i < shared.size() ? shared[i] : own[i - shared.size()]);
        return word;
    }
};

struct IndexPage {
    bool leaf = false;
    std::uint32_t next = 0;
    std::uint32_t previous = 0;
    std::uint32_t tail = 0; // node pages: the last child, after those of the entries
    // The page as read, and where each entry's own bytes end among its
    // entries; the bytes every entry but the first shares with the first
    // are the first's start. Kept from page to page with their storage, so
    // that a walk over the leaves allocates nothing once under way.
    std::vector<unsigned char> bytes;
    std::vector<std::size_t> ends;
    std::size_t sharedLength = 0;

    std::size_t count() const { return ends.size(); }
    StoredEntry entry(std::size_t i) const {
        const char* entries = reinterpret_cast<const char*>(bytes.data()) + kEntriesStart;
        const std::size_t start = i == 0 ? 0 : ends[i - 1];
        const std::string_view own(entries + start, ends[i] - start);
        return {i == 0 ? std::string_view() : std::string_view(entries, sharedLength), own};
    }
    // The bytes of entry `i` after those it shares with the other entries
    // of the page: comparing these compares the entries.
    std::string_view unshared(std::size_t i) const {
        const StoredEntry stored = entry(i);
        return i == 0 ? stored.own.substr(sharedLength) : stored.own;
    }
};

// A failed check, and the page where it failed: the page read, or the one
// that pointed to a page the file does not have.
struct Damaged {
    std::uint32_t page;
};

// Reads and checks page `number`, which page `from` points to, into `result`.
void readIndexPage(const DatabaseFile& file, std::uint32_t number, std::uint32_t from,
                   std::size_t minimumEntry, IndexPage& result) {
    const unsigned pageSize = file.pages->pageSize();
    if (number == 0 || number >= file.pages->pageCount())
        throw Damaged{from};
    if (pageSize <= kEntriesStart)
        throw Damaged{number};
    std::vector<unsigned char>& page = result.bytes;
    page.resize(pageSize);
    try {
        file.pages->read(number, page.data());
    } catch (const DriverError&) {
        throw Damaged{number};
    }
    if (page.front() != kNodePage && page[0] != kLeafPage)
        throw Damaged{number};
    result.leaf = page[0] == kLeafPage;
    result.next = le32(page.data() + kNextPage);
    result.previous = le32(page.data() + kPreviousPage);
    result.tail = le32(page.data() + kTailPage);
    result.ends.clear();
    result.sharedLength = 0;
    const std::size_t shared = le16(page.data() + kSharedPrefix);
    const std::size_t entryMinimum = minimumEntry + (result.leaf ? 0 : kChildPointerSize);
    std::size_t start = 0;
    for (std::size_t byte = 0; byte < kEntryMaskSize; ++byte) {
        // Each bit set in the mask marks where an entry ends.
        for (unsigned bits = page[kEntryMask + byte]; bits != 0; bits &= bits - 1) {
            const std::size_t bit = 8 * byte + static_cast<std::size_t>(std::countr_zero(bits));
            if (kEntriesStart + bit > pageSize || bit <= start)
                throw Damaged{number};
            const std::size_t size = result.sharedLength + (bit - start);
            if (size < entryMinimum)
                throw Damaged{number};
            if (result.ends.empty()) {
                if (shared > size)
                    throw Damaged{number};
                result.sharedLength = shared;
            }
            result.ends.push_back(bit);
            start = bit;
        }
    }
}

// The page a node entry points to: its last bytes.
std::uint32_t childOf(const StoredEntry& entry) {
    return entry.lastWord();
}

// The first leaf of the tree: down the first child of each node (its tail
// page when it has no entries).
std::uint32_t firstLeaf(const DatabaseFile& file, std::uint32_t rootPage,
                        std::size_t minimumEntry) {
    std::set<std::uint32_t> seen;
    IndexPage page;
    std::uint32_t number = rootPage;
    std::uint32_t from = rootPage;
    while (true) {
        if (!seen.insert(number).second)
            throw Damaged{number};
        readIndexPage(file, number, from, minimumEntry, page);
        if (page.leaf)
            return number;
        if (page.count() == 0 && page.tail == 0)
            throw Damaged{number};
        from = number;
        number = page.count() == 0 ? page.tail : childOf(page.entry(0));
    }
}

// Writes the key of a value held in `Width` bytes (`bits`, the two's
// complement of an integer or the IEEE bits of a floating value) at `key`:
// its flag byte, then the bytes big-endian, integers with the sign bit
// flipped so that negative numbers come first, floating values positive
// with the sign bit flipped and negative with every bit inverted, which
// orders them as numbers.
template <std::size_t Width> void putKey(std::uint64_t bits, bool floating, char* key) {
    constexpr std::uint64_t sign = std::uint64_t{1} << (8 * Width - 1);
    if (floating && (bits & sign) != 0)
        bits = ~bits & (sign | (sign - 1));
    else
        bits ^= sign;
    key[0] = kValueFollows;
    for (std::size_t i = 0; i < Width; ++i)
        key[1 + i] = static_cast<char>(bits >> (8 * (Width - 1 - i)));
}

// A floating value's key: none for one that is not finite; -0 is 0.
template <class Float> bool putFloatingKey(Float value, char* key) {
    if (!std::isfinite(value))
        return false;
    using Bits = std::conditional_t<sizeof(Float) == 4, std::uint32_t, std::uint64_t>;
    Bits bits = 0;
    if (value != 0)
        std::memcpy(&bits, &value, sizeof bits);
    putKey<sizeof bits>(bits, true, key);
    return true;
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
    std::string key(indexKeyLength(kind), '\0');
    switch (kind) {
    case ColumnKind::Int32:
        if (!whole || *whole < INT32_MIN || *whole > INT32_MAX)
            return std::nullopt;
        putKey<4>(static_cast<std::uint32_t>(*whole), false, key.data());
        return key;
    case ColumnKind::Int16:
        if (!whole || *whole < INT16_MIN || *whole > INT16_MAX)
            return std::nullopt;
        putKey<2>(static_cast<std::uint16_t>(*whole), false, key.data());
        return key;
    case ColumnKind::Float64:
    case ColumnKind::DateTime: {
        const bool fits = kind == ColumnKind::DateTime ? value.type == Value::Type::DateTime
                                                       : value.type == Value::Type::Float64;
        if (!fits || !putFloatingKey(value.float64, key.data()))
            return std::nullopt;
        return key;
    }
    case ColumnKind::Float32:
        if (value.type != Value::Type::Float32 || !putFloatingKey(value.float32, key.data()))
            return std::nullopt;
        return key;
    default:
        return std::nullopt;
    }
}

bool encodeStoredKey(ColumnKind kind, const unsigned char* stored, char* key) {
    switch (kind) {
    case ColumnKind::Int16:
        putKey<2>(le16(stored), false, key);
        return true;
    case ColumnKind::Int32:
        putKey<4>(le32(stored), false, key);
        return true;
    case ColumnKind::Float32:
        return putFloatingKey(leFloat(stored), key);
    case ColumnKind::Float64:
    case ColumnKind::DateTime:
        return putFloatingKey(leDouble(stored), key);
    default:
        return false;
    }
}

namespace {

// The last leaf of the tree: down the last child of each node.
std::uint32_t lastLeaf(const DatabaseFile& file, std::uint32_t rootPage, std::size_t minimumEntry) {
    std::set<std::uint32_t> seen;
    IndexPage page;
    std::uint32_t number = rootPage;
    std::uint32_t from = rootPage;
    while (true) {
        if (!seen.insert(number).second)
            throw Damaged{number};
        readIndexPage(file, number, from, minimumEntry, page);
        if (page.leaf)
            return number;
        if (page.tail == 0)
            throw Damaged{number};
        from = number;
        number = page.tail;
    }
}

// Walks the leaf chain from the first leaf, checking every page and that
// the entries rise strictly along the chain, and hands each entry to
// `visit` with the number of its page. Throws Damaged.
// Each leaf names the one before it, and the chain ends at the tree's last
// leaf: a chain cut short or led astray would otherwise end a walk early
// with every page it read in order.
template <class Visit>
void walkLeaves(const DatabaseFile& file, std::uint32_t rootPage, std::size_t minimumEntry,
                bool mayBeEmpty, Visit&& visit) {
    std::uint32_t number = firstLeaf(file, rootPage, minimumEntry);
    std::set<std::uint32_t> leaves;
    IndexPage page;
    std::string previous;
    std::uint32_t previousLeaf = 0;
    while (number != 0) {
        checkStop();
        if (!leaves.insert(number).second)
            throw Damaged{number};
        readIndexPage(file, number, previousLeaf == 0 ? number : previousLeaf, minimumEntry, page);
        if (!page.leaf || (page.count() == 0 && !(mayBeEmpty && number == rootPage)))
            throw Damaged{number};
        // The link between two leaves is broken: the damage is named where
        // the walk came from, which is where a leaf moved in from another
        // index (leading on into that index) shows.
        if (previousLeaf != 0 && page.previous != previousLeaf)
            throw Damaged{previousLeaf};
        // Entries rise strictly (key, then row pointer) along the chain:
        // the first of a page above the last of the page before, the rest
        // above the one before them by the bytes they do not share.
        for (std::size_t i = 0; i < page.count(); ++i) {
            const StoredEntry entry = page.entry(i);
            if (i == 0 ? !previous.empty() && entry.own <= previous
                       : entry.own <= page.unshared(i - 1))
                throw Damaged{number};
            visit(entry, number);
        }
        if (page.count() != 0)
            page.entry(page.count() - 1).assignTo(previous);
        previousLeaf = number;
        number = page.next;
    }
    // The chain ended at a leaf that is not the tree's last.
    if (previousLeaf != lastLeaf(file, rootPage, minimumEntry))
        throw Damaged{previousLeaf};
}

} // namespace

IndexReading readIndexEntries(const DatabaseFile& file, std::uint32_t rootPage,
                              std::size_t keyLength, bool mayBeEmpty, std::size_t expected) {
    if (file.isJet3())
        return {};
    try {
        IndexEntries result;
        result.keyLength = keyLength;
        // Room made at once spares copying the entries each time they
        // outgrow it. A table holds at most 256 rows a page, and a hint of
        // millions is followed only so far: the rest grows as it comes.
        constexpr std::size_t kMostReserved = std::size_t{1} << 22;
        const std::size_t room =
            std::min({expected, kMostReserved, std::size_t{file.pages->pageCount()} * 256});
        result.keys.reserve(room * keyLength);
        result.rows.reserve(room);
        // A Null first column is its flag byte alone.
        walkLeaves(file, rootPage, 1 + kRowPointerSize, mayBeEmpty,
                   [&](const StoredEntry& entry, std::uint32_t page) {
                       const bool null = entry.front() != kValueFollows;
                       if (!null && entry.size() < keyLength + kRowPointerSize)
                           throw Damaged{page};
                       if (!null)
                           entry.appendStart(result.keys, keyLength);
                       (null ? result.nullRows : result.rows).push_back(entry.lastWord());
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
