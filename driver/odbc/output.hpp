#pragma once

#include "driver/odbc/diagnostics.hpp"

#include <cstring>
#include <sql.h>
#include <string>
#include <string_view>

namespace kelvara::driver::odbc {

// Copies `text` into a character buffer the application gave, the one way
// every string leaves the driver: as much as fits with a terminating NUL
// whenever there is room for one; the full length (without NUL) is always
// reported; a cut adds 01004 to `diag`. Throws HY090 for a negative length.
void putString(Diagnostics& diag, std::string_view text, SQLPOINTER buffer, SQLLEN bufferLength,
               SQLSMALLINT* lengthOut);
void putString(Diagnostics& diag, std::string_view text, SQLPOINTER buffer, SQLLEN bufferLength,
               SQLINTEGER* lengthOut);
void putString(Diagnostics& diag, std::string_view text, SQLPOINTER buffer, SQLLEN bufferLength,
               SQLLEN* lengthOut);

// How a character or binary C type lays out its data: the bytes of its
// terminating null (none for binary data) and the unit a piece never splits
// (two bytes for SQLWCHAR; a power of two).
struct PieceLayout {
    std::size_t terminator = 1;
    std::size_t unit = 1;
};

// Hands out the next piece of a character or binary value read in pieces
// (SQLGetData, bound columns): copies what fits of `source` after `offset`,
// ends it with the terminator when the buffer has room for one, reports the
// length left from `offset` in `indicator` and adds 01004 when the piece
// does not hold the rest. Returns the bytes of `source` handed out.
std::size_t putPiece(Diagnostics& diag, std::string_view source, std::size_t offset,
                     PieceLayout layout, SQLPOINTER buffer, SQLLEN bufferLength, SQLLEN* indicator);

// Stores a fixed-size value; a null buffer is allowed and ignored.
template <class T, class Len> void putFixed(T value, SQLPOINTER buffer, Len* lengthOut) noexcept {
    if (buffer != nullptr)
        std::memcpy(buffer, &value, sizeof value);
    if (lengthOut != nullptr)
        *lengthOut = static_cast<Len>(sizeof value);
}

} // namespace kelvara::driver::odbc
