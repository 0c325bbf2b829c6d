#pragma once

// The compact record of a row, the one form in which operators keep rows
// they hold in memory (held_rows.hpp), sort (external_sort.hpp) and write
// to spill files (spill_file.hpp). Each value is a type byte followed by
// its fixed bytes (at most 20, for a Decimal), or for text and binary by
// its length (a varint) and its bytes: no padding, no heap block, and a
// text of a few letters takes a few bytes rather than a Value's 104.

#include "driver/core/value.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace kelvara::driver::sql {

using Row = std::vector<Value>;

// Appends a compact record of `row`'s first `width` values to `out`.
void packRow(const Row& row, std::size_t width, std::string& out);
// The same of one value.
void packValue(const Value& value, std::string& out);
// Reads `count` values of the record at `data` into `values`, reusing their
// storage; returns the bytes they took.
std::size_t unpackValues(const char* data, Value* values, std::size_t count);
// Reads one record of `size` bytes at `data` into `row`, reusing its
// storage, as many values as both hold; returns the bytes it took.
std::size_t unpackRow(const char* data, std::size_t size, Row& row);

// Lengths in front of records and texts: 7 bits a byte, the high bit set
// on every byte but the last.
void putVarint(std::string& out, std::uint64_t n);
char* putVarint(char* out, std::uint64_t n);
std::size_t varintSize(std::uint64_t n);
std::uint64_t getVarint(const char* data, std::size_t& at);

// The memory a value holds as a Value, for keeping collections of Values
// within a budget.
std::size_t footprint(const Value& value);
std::size_t footprint(const Row& row);

} // namespace kelvara::driver::sql
