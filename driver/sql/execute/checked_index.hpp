#pragma once

// An index the executor reads (to seek keys or ranges, for Min and Max, for
// a join that looks its keys up, or for rows in the order of a column) must
// hold exactly the table's rows under their own keys: an index out of step
// with the data pages would lose rows or give them under a wrong key, and
// checking only the pages a seek visits cannot see a row the index leaves
// out. So before it is trusted, its entries are compared with one pass over
// the table's rows, and searches look in the checked entries.

#include "driver/core/database.hpp"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvara::driver::sql {

struct CheckedIndex {
    IndexEntries entries;
    std::size_t tablePages = 0; // the data pages the table's rows lie on
};

// What one check of an index against its table found: the checked entries,
// or none, and then, when the index was damaged (rather than of a type no
// entries are read for), a warning that names the table, the index and the
// page where the damage showed.
struct IndexCheck {
    std::shared_ptr<const CheckedIndex> index;
    std::string damage;
};

// The check every read through an index starts with (seeks, ranges, IN
// lists, Min/Max, joins, index order): the entries of `index`, when every
// entry points to a distinct live row of the table whose first index column
// encodes to the entry's key (or is Null for a Null entry), and every row
// of the table has its entry. None otherwise: the caller then reads the
// table without the index. Leaves the table rewound.
IndexCheck checkIndex(TableReader& table, std::size_t index);

// The entries of `checked` whose key lies between the bounds (a missing
// bound: no limit), as positions [first, last) in its key order. Empty when
// a bound cannot be encoded for the index (then the table is read).
std::optional<std::pair<std::size_t, std::size_t>>
entriesBetween(const TableReader& table, std::size_t index, const CheckedIndex& checked,
               const std::optional<KeyBound>& low, const std::optional<KeyBound>& high);

// The row pointers of the entries of `checked` whose key is one of `keys`
// (sorted, distinct, entries.keyLength bytes each), in key order: one walk
// over the entries, each key searched from where the last one ended.
std::vector<std::uint32_t> rowsOfKeys(const CheckedIndex& checked, std::string_view keys);

// Makes the row an index pointed to current in `table`. Throws DriverError
// (general error) when the row is no longer there: the table changed while
// it was read.
void moveToIndexedRow(TableReader& table, std::uint32_t rowPointer);

} // namespace kelvara::driver::sql
