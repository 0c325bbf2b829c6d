#pragma once

// Reads the trees of entries Access keeps for a table's indexes. Each entry
// holds the encoded values of the index's columns (big-endian, ordered so
// that comparing the bytes compares the values) followed by the pointer to
// the row (page in 3 bytes, row in 1). Node pages point to the pages below
// them; leaf pages are chained in key order. Every page read is checked
// (its type, its entries' bounds, the order of the entries across the whole
// walk, loops); a failed check makes the reading give up, never guess.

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

// The bytes an index holds for a value of `kind` (one indexSearchable()
// accepts) as a row stores it, in `stored` (indexKeyLength(kind) - 1
// bytes), written at `key` (indexKeyLength(kind) bytes): what
// encodeIndexKey() gives for the value read from them. False when no entry
// can hold it (a floating value not finite).
bool encodeStoredKey(ColumnKind kind, const unsigned char* stored, char* key);

// The kinds of column encodeIndexKey() encodes.
bool indexSearchable(ColumnKind kind);

// Every entry of an index, in key order: `keyLength` is the length of an
// encoded key; `mayBeEmpty` when the definition counts no keys (a leaf
// without entries is damage otherwise); `expected` the entries to make room
// for at once (the rows the table records: a hint, bounded here). None,
// and the page, when a page fails a check. A statement stopped on the way
// throws its DriverError.
IndexReading readIndexEntries(const DatabaseFile& file, std::uint32_t rootPage,
                              std::size_t keyLength, bool mayBeEmpty, std::size_t expected = 0);

} // namespace kelvara::driver::detail
