#pragma once

#include "driver/core/value.hpp"

#include <cstddef>
#include <string>

namespace kelvara::driver {

// Appends the character form that SQLGetData(SQL_C_CHAR) gives for a value:
// text as UTF-8, integers in decimal, floats as the shortest text that reads
// back to the same number, Currency and Decimal exactly, dates as
// "YYYY-MM-DD HH:MM:SS", extended dates as "YYYY-MM-DD HH:MM:SS.fffffff",
// Yes/No as "1"/"0", GUIDs as 36 upper-case characters and binary data as two
// upper-case hex digits per byte. A Null appends nothing.
void appendCharacterForm(const Value& value, std::string& out);

// Room for the longest character form of a value that is neither text nor
// binary (a Decimal of 39 digits with its sign and point, a GUID's 36
// characters), so that such forms need no allocation.
inline constexpr std::size_t kMaxShortFormLength = 64;

// Writes the character form of a value that is neither text nor binary at
// `out`, which has room for kMaxShortFormLength bytes, and returns its end.
// Text, binary data and Null write nothing.
char* writeShortForm(const Value& value, char* out);

} // namespace kelvara::driver
