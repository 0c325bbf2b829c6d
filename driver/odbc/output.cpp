#include "driver/odbc/output.hpp"

#include "driver/core/error.hpp"
#include "driver/core/sqlstate.hpp"

#include <algorithm>
#include <limits>

namespace kelvara::driver::odbc {

namespace {

// The end of the longest prefix of the first `room` bytes of `text` that
// ends between two UTF-8 characters.
std::size_t utf8Cut(std::string_view text, std::size_t room) noexcept {
    if (room >= text.size())
        return text.size();
    std::size_t n = room;
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
        --n;
    return n;
}

// The end of the longest prefix of the first `room` bytes of character data
// (UTF-8, or UTF-16 in units of 2) that splits no character, so that each
// piece of text handed out is whole text.
std::size_t wholeCharacters(std::string_view text, std::size_t room, std::size_t unit) noexcept {
    std::size_t n = room;
    if (unit == 1) {
        n = utf8Cut(text, room);
    } else if (n >= 2) {
        std::uint16_t last = 0;
        std::memcpy(&last, text.data() + n - 2, 2);
        if (last >= 0xD800 && last < 0xDC00) // a high surrogate waits for its pair
            n -= 2;
    }
    return n;
}

// Writes `text`, units of `unitSize` bytes (1 or 2), into a buffer of
// `capacity` units, with the null; returns whether all of it fitted.
bool copyUnits(std::string_view text, std::size_t unitSize, SQLPOINTER buffer,
               std::size_t capacity) {
    const std::size_t count = text.size() / unitSize;
    if (buffer == nullptr)
        return true;
    if (capacity == 0)
        return false; // not even the null fits
    std::size_t n = std::min(capacity - 1, count);
    if (n < count)
        n = wholeCharacters(text, n * unitSize, unitSize) / unitSize;
    auto* out = static_cast<char*>(buffer);
    std::memcpy(out, text.data(), n * unitSize);
    std::memset(out + n * unitSize, 0, unitSize);
    return n == count;
}

// Returns the full length of `text` in the buffer's unit.
std::size_t copyOut(Diagnostics& diag, std::string_view text, const TextBuffer& buffer) {
    if (buffer.length < 0)
        throw DriverError(sqlstate::kInvalidStringOrBufferLength);
    const auto length = static_cast<std::size_t>(buffer.length);
    if (buffer.width == Width::Narrow) {
        if (!copyUnits(text, 1, buffer.data, length))
            diag.add(sqlstate::kStringTruncated);
        return text.size();
    }
    std::string units;
    appendUtf16(text, units);
    const bool inBytes = buffer.unit == LengthUnit::Bytes;
    if (!copyUnits(units, 2, buffer.data, inBytes ? length / 2 : length))
        diag.add(sqlstate::kStringTruncated);
    return inBytes ? units.size() : units.size() / 2;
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
        // A room too small for even one character still takes what fits,
        // so that reading in pieces moves on.
        if (n < remaining && layout.terminator > 0) {
            const std::size_t whole = wholeCharacters(source.substr(offset), n, layout.unit);
            if (whole > 0)
                n = whole;
        }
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

void putString(Diagnostics& diag, std::string_view text, const TextBuffer& buffer,
               SQLSMALLINT* lengthOut) {
    report(copyOut(diag, text, buffer), lengthOut);
}

void putString(Diagnostics& diag, std::string_view text, const TextBuffer& buffer,
               SQLINTEGER* lengthOut) {
    report(copyOut(diag, text, buffer), lengthOut);
}

void putString(Diagnostics& diag, std::string_view text, const TextBuffer& buffer,
               SQLLEN* lengthOut) {
    report(copyOut(diag, text, buffer), lengthOut);
}

} // namespace kelvara::driver::odbc
