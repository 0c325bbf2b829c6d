#pragma once

// Reading a table through one of its indexes: the rows whose first index
// column lies in one of a few ranges, in key order, fetched by their row
// pointers. When the index cannot answer (a type it is not searched by, or
// a page that fails a check) the operator reads the whole table instead;
// the condition the ranges came from stays above it as a filter, so either
// way exactly the matching rows come out.

#include "driver/sql/execute/operators.hpp"

#include <optional>
#include <string>

namespace kelvara::driver::sql {

// The values of an IN list as keys of the index it searches: each encoded
// as the index encodes its first column, sorted and without repeats, so
// that one walk over the checked entries finds them all, whatever their
// number. `unencodable`: some value has no key in this index (another type
// than the column's), and the table is read instead.
struct IndexKeyList {
    std::size_t keyLength = 0;
    std::string keys; // keyLength bytes each, in ascending order
    bool unencodable = false;

    std::size_t size() const { return keyLength == 0 ? 0 : keys.size() / keyLength; }
};

// Encodes `values` as keys of `index` of `table`.
IndexKeyList indexKeysOf(const TableReader& table, std::size_t index,
                         const std::vector<Value>& values);

// Every row of a table in the order of an index's first column, Nulls
// first, read by their row pointers: the rows of a scan sorted on that
// column, without the sort. The index is read in full and checked against
// the table's rows first (see checked_index.hpp); when it fails the check,
// the table is read and sorted within `budget` instead.
RowSourcePtr makeIndexOrderScan(std::unique_ptr<TableReader> reader, std::vector<std::size_t> columns,
                                std::size_t index, MemoryBudget budget);

RowSourcePtr makeIndexScan(std::unique_ptr<TableReader> reader, std::vector<std::size_t> columns,
                           std::size_t index, std::vector<KeyRange> ranges);
// The rows whose first index column equals one of `keys`, in key order.
RowSourcePtr makeIndexListScan(std::unique_ptr<TableReader> reader, std::vector<std::size_t> columns,
                               std::size_t index, IndexKeyList keys);

// Min (or, `greatest`, Max) of `column` over the whole table, whose `index`
// it leads: one row, the value of the row at the index's first (last)
// non-Null entry, Null when there is none. When the index cannot answer,
// `fallback` gives the row: the aggregate over a scan that owns `reader`.
RowSourcePtr makeIndexEnd(TableReader& reader, std::size_t column, std::size_t index,
                          bool greatest, RowSourcePtr fallback);

} // namespace kelvara::driver::sql
