#include "driver/sql/execute/checked_index.hpp"

#include "driver/sql/execute/index_check_cache.hpp"

#include "driver/core/error.hpp"
#include "driver/core/sqlstate.hpp"
#include "driver/core/statement_stop.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string_view>
#include <type_traits>
#include <utility>

namespace kelvara::driver::sql {
namespace {

// An index's keys are 3, 5 or 9 bytes: at those lengths a copy or a
// comparison is a few instructions in place, where one of a length known
// only at run time is a call, for each row.
template <class Operation> auto byKeyLength(std::size_t length, Operation operation) {
    switch (length) {
    case 3:
        return operation(std::integral_constant<std::size_t, 3>{});
    case 5:
        return operation(std::integral_constant<std::size_t, 5>{});
    case 9:
        return operation(std::integral_constant<std::size_t, 9>{});
    default:
        return operation(length);
    }
}

// Each entry as its pointer and its position in one number, in pointer
// order (and entries of one pointer in position order): a radix sort on
// the pointer, a few passes over the entries where a sort that compares
// would take twenty and more.
std::vector<std::uint64_t> byPointer(const std::vector<std::uint32_t>& pointers) {
    // Digits of at most 12 bits, as few as the largest pointer needs: two
    // passes for a file of up to 65536 pages.
    constexpr unsigned kMostDigitBits = 12;
    const std::size_t count = pointers.size();
    const std::uint32_t largest =
        count == 0 ? 0 : *std::max_element(pointers.begin(), pointers.end());
    const unsigned bits = static_cast<unsigned>(std::bit_width(largest));
    const unsigned passes = (bits + kMostDigitBits - 1) / kMostDigitBits;
    const unsigned digitBits = passes == 0 ? 0 : (bits + passes - 1) / passes;
    const std::size_t digits = std::size_t{1} << digitBits;
    auto digit = [&](std::uint64_t entry, unsigned pass) {
        return (entry >> (32 + pass * digitBits)) & (digits - 1);
    };
    std::vector<std::uint64_t> order(count);
    std::vector<std::size_t> starts(passes * digits);
    for (std::size_t i = 0; i < count; ++i) {
        order[i] = std::uint64_t{pointers[i]} << 32 | i;
        for (unsigned pass = 0; pass < passes; ++pass)
            ++starts[pass * digits + digit(order[i], pass)];
    }
    std::vector<std::uint64_t> moved;
    for (unsigned pass = 0; pass < passes; ++pass) {
        std::size_t* const bucket = starts.data() + pass * digits;
        if (bucket[digit(order.front(), pass)] == count)
            continue; // every entry has the same digit here
        std::size_t start = 0;
        for (std::size_t d = 0; d < digits; ++d)
            start += std::exchange(bucket[d], start);
        moved.resize(count);
        unsigned steps = 0; // millions of entries take a while
        for (std::size_t i = 0; i < count; ++i) {
            checkStop(steps);
            moved[bucket[digit(order[i], pass)]++] = order[i];
        }
        order.swap(moved);
    }
    return order;
}

// Finds entries by row pointer, with their keys. The table's pass mostly
// meets the rows in pointer order, so the next entry is tried before a
// search, and the keys are kept in pointer order too: looked up in key
// order, they would be read from all over the entries.
class EntriesByPointer {
public:
    explicit EntriesByPointer(const std::vector<std::uint32_t>& pointers,
                              std::string_view keys = {}, std::size_t keyLength = 0)
        : order_(byPointer(pointers)), used_(order_.size(), 0), keyLength_(keyLength) {
        keys_.resize(order_.size() * keyLength);
        byKeyLength(keyLength, [&](std::size_t length) {
            for (std::size_t slot = 0; slot < order_.size() && length != 0; ++slot)
                std::memcpy(keys_.data() + slot * length,
                            keys.data() + positionOf(order_[slot]) * length, length);
        });
    }

    // A pointer that appears twice, if any.
    std::optional<std::uint32_t> repeated() const {
        for (std::size_t i = 1; i < order_.size(); ++i) {
            if (pointerOf(order_[i - 1]) == pointerOf(order_[i]))
                return pointerOf(order_[i]);
        }
        return std::nullopt;
    }

    // The pointer of the first entry (in key order) find() never gave, if any.
    std::optional<std::uint32_t> unfound() const {
        std::optional<std::uint64_t> first;
        for (std::size_t slot = 0; slot < order_.size(); ++slot) {
            if (!used_[slot] && (!first || positionOf(order_[slot]) < positionOf(*first)))
                first = order_[slot];
        }
        if (!first)
            return std::nullopt;
        return pointerOf(*first);
    }

    // The key of the entry that points to `pointer`; none when no entry does.
    std::optional<std::string_view> find(std::uint32_t pointer) {
        if (cursor_ >= order_.size() || pointerOf(order_[cursor_]) != pointer) {
            const auto found =
                std::lower_bound(order_.begin(), order_.end(), std::uint64_t{pointer} << 32);
            if (found == order_.end() || pointerOf(*found) != pointer)
                return std::nullopt;
            cursor_ = static_cast<std::size_t>(found - order_.begin());
        }
        const std::size_t slot = cursor_++;
        used_[slot] = 1;
        return std::string_view(keys_).substr(slot * keyLength_, keyLength_);
    }

private:
    static std::uint32_t pointerOf(std::uint64_t entry) {
        return static_cast<std::uint32_t>(entry >> 32);
    }
    static std::size_t positionOf(std::uint64_t entry) { return entry & 0xFFFFFFFFu; }

    std::vector<std::uint64_t> order_; // pointer << 32 | position, in that order
    std::vector<unsigned char> used_; // by place in order_: 1 once found
    std::size_t keyLength_;
    std::string keys_; // keyLength_ bytes each, by place in order_
    std::size_t cursor_ = 0;
};

// Whether two keys are the same.
bool sameKey(std::string_view a, std::string_view b) {
    return a.size() == b.size() && byKeyLength(a.size(), [&](std::size_t length) {
               return std::memcmp(a.data(), b.data(), length) == 0;
           });
}

// Whether every row of the table has its own entry under its own key and
// no entry is left over. When not, `damagedPage` is the data page of the
// row (or of the pointer) where the two part.
bool holdsRows(TableReader& table, std::size_t index, const IndexEntries& entries,
               std::size_t& pages, std::uint32_t& damagedPage) {
    EntriesByPointer withKeys(entries.rows, entries.keys, entries.keyLength);
    EntriesByPointer nulls(entries.nullRows);
    if (const auto twice = withKeys.repeated() ? withKeys.repeated() : nulls.repeated()) {
        damagedPage = *twice >> 8;
        return false;
    }
    std::size_t rows = 0;
    std::uint32_t page = 0;
    std::string key;
    table.rewind();
    while (table.next()) {
        ++rows;
        const std::uint32_t pointer = table.rowPointer();
        damagedPage = pointer >> 8;
        if (damagedPage != page) {
            page = damagedPage;
            ++pages;
        }
        const TableReader::RowKey held = table.currentIndexKey(index, key);
        if (held == TableReader::RowKey::Null) {
            if (!nulls.find(pointer))
                return false;
            continue;
        }
        const auto entryKey = withKeys.find(pointer);
        if (!entryKey || held != TableReader::RowKey::Key || !sameKey(key, *entryKey))
            return false;
    }
    // Each row met a distinct entry; no entry is left over.
    if (rows == entries.rows.size() + entries.nullRows.size())
        return true;
    const auto left = withKeys.unfound() ? withKeys.unfound() : nulls.unfound();
    damagedPage = left ? *left >> 8 : 0;
    return false;
}

std::string damageWarning(const TableReader& table, std::size_t index, std::uint32_t page) {
    return "The index '" + table.indexes()[index].name + "' of the table '" + table.name() +
           "' is damaged (page " + std::to_string(page) + "): the table was read without it.";
}

} // namespace

IndexCheck checkIndex(TableReader& table, std::size_t index) {
    IndexCheck check;
    if (!table.canSeek(index))
        return check;
    const std::string file = table.fileIdentity();
    const std::string key =
        file.empty() ? std::string() : file + '\n' + table.name() + '\n' + std::to_string(index);
    if (!key.empty()) {
        if (auto kept = IndexCheckCache::process().find(key))
            return std::move(*kept);
    }
    IndexReading reading = table.readIndex(index);
    std::size_t pages = 0;
    std::uint32_t damagedPage = reading.damagedPage;
    const bool trusted =
        reading.entries && holdsRows(table, index, *reading.entries, pages, damagedPage);
    table.rewind();
    if (trusted)
        check.index =
            std::make_shared<const CheckedIndex>(CheckedIndex{std::move(*reading.entries), pages});
    else
        check.damage = damageWarning(table, index, damagedPage);
    if (!key.empty())
        IndexCheckCache::process().keep(key, check);
    return check;
}

std::optional<std::pair<std::size_t, std::size_t>>
entriesBetween(const TableReader& table, std::size_t index, const CheckedIndex& checked,
               const std::optional<KeyBound>& low, const std::optional<KeyBound>& high) {
    const IndexEntries& entries = checked.entries;
    const std::size_t length = entries.keyLength;
    const std::size_t count = entries.rows.size();
    auto keyAt = [&](std::size_t i) {
        return std::string_view(entries.keys).substr(i * length, length);
    };
    // The first entry whose key is above `key` (or, `orEqual`, not below it).
    auto partition = [&](const std::string& key, bool orEqual) {
        std::size_t first = 0;
        std::size_t size = count;
        while (size > 0) {
            const std::size_t half = size / 2;
            const int order = keyAt(first + half).compare(key);
            if (order < 0 || (order == 0 && !orEqual)) {
                first += half + 1;
                size -= half + 1;
            } else {
                size = half;
            }
        }
        return first;
    };
    std::size_t first = 0;
    std::size_t last = count;
    if (low) {
        const auto key = table.indexKey(index, low->value);
        if (!key || key->size() != length)
            return std::nullopt;
        first = partition(*key, low->inclusive);
    }
    if (high) {
        const auto key = table.indexKey(index, high->value);
        if (!key || key->size() != length)
            return std::nullopt;
        last = partition(*key, !high->inclusive);
    }
    return std::pair{first, std::max(first, last)};
}

std::vector<std::uint32_t> rowsOfKeys(const CheckedIndex& checked, std::string_view keys) {
    const IndexEntries& entries = checked.entries;
    const std::size_t length = entries.keyLength;
    const std::string_view all(entries.keys);
    auto keyAt = [&](std::size_t i) { return all.substr(i * length, length); };
    std::vector<std::uint32_t> rows;
    std::size_t at = 0;
    const std::size_t count = entries.rows.size();
    for (std::size_t k = 0; length != 0 && k + length <= keys.size() && at < count; k += length) {
        checkStop();
        const std::string_view key = keys.substr(k, length);
        std::size_t size = count - at;
        while (size > 0) { // the first entry from `at` on whose key is not below `key`
            const std::size_t half = size / 2;
            if (keyAt(at + half) < key) {
                at += half + 1;
                size -= half + 1;
            } else {
                size = half;
            }
        }
        for (; at < count && keyAt(at) == key; ++at)
            rows.push_back(entries.rows[at]);
    }
    return rows;
}

void moveToIndexedRow(TableReader& table, std::uint32_t rowPointer) {
    if (!table.moveTo(rowPointer))
        throw DriverError(sqlstate::kGeneralError,
                          "The table '" + table.name() + "' changed while it was read.");
}

} // namespace kelvara::driver::sql
