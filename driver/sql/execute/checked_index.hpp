#pragma once

// An index the executor walks in full (for a join that looks its keys up,
// or for rows in the order of a column) must hold exactly the table's rows
// under their own keys: an index out of step with the data pages would
// lose rows or give them under a wrong key. So before it is trusted, its
// entries are compared with one pass over the table's rows.

#include "driver/core/database.hpp"

#include <cstddef>
#include <optional>

namespace kelvara::driver::sql {

struct CheckedIndex {
    IndexEntries entries;
    std::size_t tablePages = 0; // the data pages the table's rows lie on
};

// The entries of `index`, when every entry points to a distinct live row of
// the table whose first index column encodes to the entry's key (or is Null
// for a Null entry), and every row of the table has its entry. Empty
// otherwise: the caller then reads the table without the index. Leaves the
// table rewound.
std::optional<CheckedIndex> readCheckedIndex(TableReader& table, std::size_t index);

// The bytes a row of `table` holds to fit in memory as an entry of `index`
// while it is walked in full, for the planner's estimates.
std::size_t checkedIndexBytesPerRow(const TableReader& table, std::size_t index);

// Makes the row an index pointed to current in `table`. Throws DriverError
// (general error) when the row is no longer there: the table changed while
// it was read.
void moveToIndexedRow(TableReader& table, std::uint32_t rowPointer);

} // namespace kelvara::driver::sql
