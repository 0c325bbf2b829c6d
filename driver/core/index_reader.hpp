#pragma once

// Reads the trees of entries Access keeps for a table's indexes. Each entry
// holds the encoded values of the index's columns (big-endian, ordered so
// that comparing the bytes compares the values) followed by the pointer to
// the row (page in 3 bytes, row in 1). Node pages point to the pages below
// them; leaf pages are chained in key order. Every page read is checked
// (its type, its entries' bounds, the order of the entries across the whole
// walk, loops); a failed check makes the search give up, never guess.

#include "driver/core/database.hpp"
#include "driver/core/database_file.hpp"

#include <cstdint>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace kelvara::driver::detail {

// The bytes an index holds for `value` as the first column of an entry, or
// nothing when the reader cannot encode it: only Integer, Long, Single,
// Double and Date/Time columns in ascending order are searched, with a value
// of their own type.
std::optional<std::string> encodeIndexKey(ColumnKind kind, bool ascending, const Value& value);

// The kinds of column encodeIndexKey() encodes.
bool indexSearchable(ColumnKind kind);

struct EncodedBound {
    std::string key;
    bool inclusive = true;
};

// The row pointers of the entries whose first column's bytes lie between
// the bounds, in key order. `keyLength` is the length of an encoded key;
// `mayBeEmpty` when the definition counts no keys (a page without entries
// is damage otherwise); at most `limit` of them. Empty when a page fails a
// check.
std::optional<std::vector<std::uint32_t>>
findIndexRows(const DatabaseFile& file, std::uint32_t rootPage, std::size_t keyLength,
              const std::optional<EncodedBound>& low, const std::optional<EncodedBound>& high,
              bool mayBeEmpty, std::size_t limit = SIZE_MAX);

// The row pointer of the entry with the greatest first column, found by
// going down the right edge of the tree to the end of the leaf chain: none
// when the index holds only Nulls (or nothing, with `mayBeEmpty`). Empty
// when a page fails a check.
std::optional<std::vector<std::uint32_t>> findIndexLast(const DatabaseFile& file,
                                                        std::uint32_t rootPage,
                                                        std::size_t keyLength, bool mayBeEmpty);

// Every entry of an index, in key order.
std::optional<IndexEntries> readIndexEntries(const DatabaseFile& file, std::uint32_t rootPage,
                                             std::size_t keyLength, bool mayBeEmpty);

} // namespace kelvara::driver::detail
