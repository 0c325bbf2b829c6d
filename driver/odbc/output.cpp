#include "driver/odbc/output.hpp"

#include "driver/core/error.hpp"
#include "driver/core/sqlstate.hpp"

#include <algorithm>
#include <limits>

namespace kelvara::driver::odbc {

namespace {

// Returns the full length of `text`.
std::size_t copyOut(Diagnostics& diag, std::string_view text, SQLPOINTER buffer,
                    SQLLEN bufferLength) {
    if (bufferLength < 0)
        throw DriverError(sqlstate::kInvalidStringOrBufferLength);
    if (buffer != nullptr && bufferLength > 0) {
        const auto room = static_cast<std::size_t>(bufferLength) - 1;
        const std::size_t n = std::min(room, text.size());
        auto* out = static_cast<char*>(buffer);
        std::memcpy(out, text.data(), n);
        out[n] = '\0';
    }
    if (buffer != nullptr && text.size() >= static_cast<std::size_t>(bufferLength))
        diag.add(sqlstate::kStringTruncated);
    return text.size();
}

template <class Len> void report(std::size_t length, Len* lengthOut) {
    if (lengthOut != nullptr)
        *lengthOut =
            static_cast<Len>(std::min<std::size_t>(length, std::numeric_limits<Len>::max()));
}

} // namespace

std::size_t putPiece(Diagnostics& diag, std::string_view source, std::size_t offset,
                     PieceLayout layout, SQLPOINTER buffer, SQLLEN bufferLength, SQLLEN* indicator) {
    if (bufferLength < 0)
        throw DriverError(sqlstate::kInvalidStringOrBufferLength);
    const std::size_t remaining = source.size() - std::min(offset, source.size());
    const auto length = static_cast<std::size_t>(bufferLength);
    std::size_t room = length >= layout.terminator ? length - layout.terminator : 0;
    room &= ~(layout.unit - 1); // units are one or two bytes: no division on this path
    std::size_t n = 0;
    if (buffer != nullptr) {
        n = std::min(room, remaining);
        auto* out = static_cast<char*>(buffer);
        std::memcpy(out, source.data() + offset, n);
        // One or two bytes, written as such: a memset call would cost more.
        if (layout.terminator > 0 && length >= layout.terminator) {
            out[n] = '\0';
            if (layout.terminator == 2)
                out[n + 1] = '\0';
        }
    }
    if (indicator != nullptr)
        *indicator = static_cast<SQLLEN>(remaining);
    if (n < remaining)
        diag.add(sqlstate::kStringTruncated);
    return n;
}

void putString(Diagnostics& diag, std::string_view text, SQLPOINTER buffer, SQLLEN bufferLength,
               SQLSMALLINT* lengthOut) {
    report(copyOut(diag, text, buffer, bufferLength), lengthOut);
}

void putString(Diagnostics& diag, std::string_view text, SQLPOINTER buffer, SQLLEN bufferLength,
               SQLINTEGER* lengthOut) {
    report(copyOut(diag, text, buffer, bufferLength), lengthOut);
}

void putString(Diagnostics& diag, std::string_view text, SQLPOINTER buffer, SQLLEN bufferLength,
               SQLLEN* lengthOut) {
    report(copyOut(diag, text, buffer, bufferLength), lengthOut);
}

} // namespace kelvara::driver::odbc
