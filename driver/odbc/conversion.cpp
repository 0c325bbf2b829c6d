/*
 * Converts result values into the C types an application binds or asks for, and reads parameter
 * values back from the application's buffers. convertValue is the entry point for results: it
 * resolves SQL_C_DEFAULT, resets the PieceState whenever the C type changes, and tries to write a
 * character form whole into the buffer. Failing that, it hands character and binary data out in
 * successive pieces through sourceBytes and putPiece, and fixed-size types out in one call through
 * the kFixedSizeTypes table. The same table maps each fixed-size C type to a reader that turns an
 * application's buffer into a Value, and isSupportedCType, fixedCTypeSize, readFixedCType and
 * boundElementSize all consult it. Failed conversions throw DriverError with an SQLSTATE, while
 * dropped fractions are added to Diagnostics as warnings.
 */
#include "driver/odbc/conversion.hpp"

#include "driver/core/error.hpp"
#include "driver/core/format.hpp"
#include "driver/core/sqlstate.hpp"
#include "driver/core/text.hpp"
#include "driver/odbc/output.hpp"
#include "driver/odbc/wide_text.hpp"
#include "driver/sql/jet/jet_values.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string_view>
#include <utility>

namespace kelvara::driver::odbc {
namespace {

// Appends the object representation of number in host byte order, sizeof(T) bytes; an int16_t of 1
// gives the two bytes 01 00 on a little-endian host.
template <class T> void appendRaw(std::string& out, T number) {
    char bytes[sizeof number];
    std::memcpy(bytes, &number, sizeof number);
    out.append(bytes, sizeof number);
}

// The bytes SQL_C_BINARY gives: binary and text data as stored, numbers in
// their machine form of the column's width, GUIDs as their 16 bytes.
void appendBinaryForm(const Value& value, ColumnKind kind, std::string& out) {
    switch (value.type) {
    case Value::Type::Bool:
        // A boolean is a single byte, 1 or 0.
        out += static_cast<char>(value.boolean ? 1 : 0);
        break;
    case Value::Type::Integer:
        // The width follows the column kind: a Byte column yields one byte, Int16 two, Int32 four,
        // and any other kind the full eight. The narrowing casts keep only the low-order bits.
        if (kind == ColumnKind::Byte)
            appendRaw(out, static_cast<std::uint8_t>(value.integer));
        else if (kind == ColumnKind::Int16)
            appendRaw(out, static_cast<std::int16_t>(value.integer));
        else if (kind == ColumnKind::Int32)
            appendRaw(out, static_cast<std::int32_t>(value.integer));
        else
            appendRaw(out, value.integer);
        break;
    case Value::Type::Money:
        // Money is its stored 64-bit integer, the amount scaled by 10000, the same scaling that
        // wholeOf and realOf divide out.
        appendRaw(out, value.integer);
        break;
    case Value::Type::Float32:
        appendRaw(out, value.float32);
        break;
    case Value::Type::Float64:
    // A DateTime is handed out as its double, the same machine form as Float64.
    case Value::Type::DateTime:
        appendRaw(out, value.float64);
        break;
    // An extended datetime and a decimal have no fixed machine form here, so their character form
    // serves as the bytes.
    case Value::Type::ExtendedDateTime:
        appendCharacterForm(value, out);
        break;
    case Value::Type::Guid:
        out.append(reinterpret_cast<const char*>(value.guid.data()), value.guid.size());
        break;
    case Value::Type::Decimal:
        appendCharacterForm(value, out);
        break;
    case Value::Type::Text:
    case Value::Type::Binary:
        out += value.bytes;
        break;
    // Null adds no bytes; convertValue reports a null before it asks for any form.
    case Value::Type::Null:
        break;
    }
}

bool isCharacterCType(SQLSMALLINT cType) noexcept {
    return cType == SQL_C_CHAR || cType == SQL_C_WCHAR;
}

// The full form of the value as a character or binary C type, made once
// per row: text and binary data are used in place, the short character
// forms of numbers, dates and GUIDs are written into the piece's fixed
// buffer, and anything else is formatted into the piece's string.
std::string_view sourceBytes(const Value& value, const ResultColumn& column, SQLSMALLINT cType,
                             PieceState& piece) {
    // Text asked for as narrow characters or binary, and binary asked for as binary, need no
    // conversion: the view points at the Value's own bytes and is valid only as long as that
    // value.
    if ((value.type == Value::Type::Text && cType != SQL_C_WCHAR) ||
        (value.type == Value::Type::Binary && cType == SQL_C_BINARY))
        return value.bytes;
    // Every type other than text and binary has a bounded character form that writeShortForm
    // produces.
    const bool shortForm = value.type != Value::Type::Text && value.type != Value::Type::Binary;
    if (cType == SQL_C_CHAR && shortForm) {
        // formatted stops later pieces of the same value from formatting again; convertValue
        // clears it when the C type changes.
        if (!piece.formatted) {
            // writeShortForm returns the end of what it wrote, so the difference from the buffer
            // start is the length.
            piece.shortLength = static_cast<std::uint8_t>(
                writeShortForm(value, piece.shortForm.data()) - piece.shortForm.data());
            piece.formatted = true;
        }
        return {piece.shortForm.data(), piece.shortLength};
    }
    // The remaining cases build their form in piece.text once and reuse it for every later piece.
    if (!piece.formatted) {
        piece.text.clear();
        // Only a binary value reaches this branch, because narrow text returned above and the
        // short forms were handled just before.
        if (cType == SQL_C_CHAR) {
            appendCharacterForm(value, piece.text);
        } else if (cType == SQL_C_WCHAR && !shortForm) {
            // Text is re-encoded as UTF-16 directly; a binary value goes through its narrow
            // character form first.
            if (value.type == Value::Type::Text) {
                appendUtf16(value.bytes, piece.text);
            } else {
                std::string narrow;
                appendCharacterForm(value, narrow);
                appendUtf16(narrow, piece.text);
            }
        } else if (cType == SQL_C_WCHAR) {
            // A short form fits this stack buffer, and the end pointer returned by writeShortForm
            // marks its length.
            char narrow[kMaxShortFormLength];
            appendUtf16(std::string_view(narrow, writeShortForm(value, narrow)), piece.text);
        } else {
            // What remains is SQL_C_BINARY for a value that is neither text nor binary, so its
            // bytes follow the row's column kind.
            appendBinaryForm(value, column.type.row->kind, piece.text);
        }
        piece.formatted = true;
    }
    // The view points into piece.text and stays valid until the piece is formatted again.
    return piece.text;
}

// Every short character form fits the piece's fixed buffer.
static_assert(std::tuple_size_v<decltype(PieceState::shortForm)> >= kMaxShortFormLength);

// Gives putPiece a terminator size and a unit that each piece must be a whole multiple of. Binary
// data has no terminator and may be cut at any byte.
PieceLayout layoutOf(SQLSMALLINT cType) noexcept {
    // Character data ends with a terminating null of one character; wide
    // characters are never split.
    if (cType == SQL_C_CHAR)
        return {1, 1};
    if (cType == SQL_C_WCHAR)
        return {2, 2};
    return {0, 1};
}

SQLRETURN putNextPiece(Diagnostics& diag, std::string_view source, SQLSMALLINT cType,
                       PieceState& piece, SQLPOINTER target, SQLLEN bufferLength,
                       SQLLEN* indicator) {
    // putPiece returns how many source bytes it consumed from offset, so offset walks through the
    // source across successive calls.
    piece.offset +=
        putPiece(diag, source, piece.offset, layoutOf(cType), target, bufferLength, indicator);
    // Once offset reaches the end, the next call to convertValue with the same C type returns
    // SQL_NO_DATA.
    piece.finished = piece.offset >= source.size();
    return SQL_SUCCESS;
}

// Raised when the value's type has no conversion to the requested C type; the message gives cType
// by number.
[[noreturn]] void restricted(SQLSMALLINT cType) {
    throw DriverError(
        sqlstate::kRestrictedDataType,
        "Restricted data type attribute violation: the value cannot be converted to C type " +
            std::to_string(cType) + ".");
}

[[noreturn]] void outOfRange() {
    throw DriverError(sqlstate::kNumericOutOfRange);
}

// Used when text, or a value's character form, does not parse as the requested type.
[[noreturn]] void invalidCharacterValue() {
    throw DriverError(sqlstate::kInvalidCastValue,
                      "The character value cannot be converted to the requested type.");
}

// A whole number and whether a fraction was dropped to get it.
struct Whole {
    std::int64_t value = 0;
    bool truncated = false;
};

// Trims spaces at both ends, then requires what is left to parse whole as a double. Empty text or
// text like "12abc" is an invalid character value, and a magnitude beyond double range is out of
// range.
Whole wholeFromText(std::string_view text, SQLSMALLINT cType) {
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    double real = 0;
    const auto end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, real);
    if (ec == std::errc::result_out_of_range)
        outOfRange();
    if (ec != std::errc() || ptr != end)
        invalidCharacterValue();
    (void)cType;
    // Integers exactly when the text is one; otherwise through the double.
    Whole whole;
    // The exact integer parse keeps precision the double lacks: "9007199254740993" stays exact
    // instead of rounding to an even neighbour.
    auto [intPtr, intEc] = std::from_chars(text.data(), end, whole.value);
    if (intEc == std::errc() && intPtr == end)
        return whole;
    // NaN fails both comparisons as well, so it is out of range.
    if (!(real > -9.3e18 && real < 9.3e18))
        outOfRange();
    // The value is truncated toward zero: "-2.7" gives -2 with truncated set, which putInteger
    // reports as 01S07.
    whole.value = static_cast<std::int64_t>(std::trunc(real));
    whole.truncated = std::trunc(real) != real;
    return whole;
}

// Turns each value type into a whole number for the integer C types. DateTime, extended datetime,
// GUID, binary and null have no whole number and are restricted.
Whole wholeOf(const Value& value, SQLSMALLINT cType) {
    switch (value.type) {
    case Value::Type::Bool:
        return {value.boolean ? 1 : 0, false};
    case Value::Type::Integer:
        return {value.integer, false};
    case Value::Type::Money:
        // Integer division truncates toward zero: 12.3456, stored as 123456, gives 12 with
        // truncated set, and -1.5, stored as -15000, gives -1.
        return {value.integer / 10000, value.integer % 10000 != 0};
    case Value::Type::Float32:
    case Value::Type::Float64: {
        const double real =
            value.type == Value::Type::Float32 ? static_cast<double>(value.float32) : value.float64;
        if (!(real > -9.3e18 && real < 9.3e18))
            outOfRange();
        return {static_cast<std::int64_t>(std::trunc(real)), std::trunc(real) != real};
    }
    // A decimal goes through its character form, so it is read exactly whenever it is an integer
    // that fits int64.
    case Value::Type::Decimal: {
        std::string text;
        appendCharacterForm(value, text);
        return wholeFromText(text, cType);
    }
    case Value::Type::Text:
        return wholeFromText(value.bytes, cType);
    default:
        restricted(cType);
    }
}

// Covers the same value types as wholeOf but yields a double; Money gives its amount, so 123456
// becomes 12.3456.
double realOf(const Value& value, SQLSMALLINT cType) {
    switch (value.type) {
    case Value::Type::Bool:
        return value.boolean ? 1.0 : 0.0;
    case Value::Type::Integer:
        return static_cast<double>(value.integer);
    case Value::Type::Money:
        return static_cast<double>(value.integer) / 10000.0;
    case Value::Type::Float32:
        return static_cast<double>(value.float32);
    case Value::Type::Float64:
        return value.float64;
    case Value::Type::Decimal:
    case Value::Type::Text: {
        std::string text;
        if (value.type == Value::Type::Decimal)
            appendCharacterForm(value, text);
        else
            text = value.bytes;
        double real = 0;
        auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), real);
        // Text beyond double range, such as "1e999", is 22003; malformed text is 22018.
        if (ec == std::errc::result_out_of_range)
            outOfRange();
        if (ec != std::errc() || ptr != text.data() + text.size())
            invalidCharacterValue();
        return real;
    }
    default:
        restricted(cType);
    }
}

template <class T>
void putInteger(Diagnostics& diag, const Value& value, const ColumnType&, SQLSMALLINT cType, SQLPOINTER target,
                SQLLEN* indicator) {
    // The range is checked in int64. The lower bound is compared signed, and positive values are
    // compared unsigned, so SQLUBIGINT's maximum, above INT64_MAX, cannot wrap. For example, 300
    // into unsigned char is out of range, and so is -1 into SQLUBIGINT, whose minimum is 0.
    const Whole whole = wholeOf(value, cType);
    if (whole.value < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ||
        (whole.value > 0 &&
         static_cast<std::uint64_t>(whole.value) > std::numeric_limits<T>::max()))
        outOfRange();
    // The whole part is stored before the warning is added, so a dropped fraction still delivers
    // the integer.
    putFixed(static_cast<T>(whole.value), target, indicator);
    if (whole.truncated)
        diag.add(sqlstate::kFractionalTruncation);
}

void putBit(Diagnostics& diag, const Value& value, const ColumnType&, SQLSMALLINT cType, SQLPOINTER target,
            SQLLEN* indicator) {
    // Works through the double: 0.5 gives 0 and 1.7 gives 1, both with 01S07, while -0.1 and 2 are
    // out of range.
    const double real = realOf(value, cType);
    if (real < 0 || real >= 2)
        outOfRange();
    putFixed(static_cast<unsigned char>(real >= 1 ? 1 : 0), target, indicator);
    if (real != 0 && real != 1)
        diag.add(sqlstate::kFractionalTruncation);
}

// Whether year, month, day, hour, minute and second name a moment.
bool isCalendarTime(const int (&f)[6]) {
    // February allows 29 here; the leap-year check below rejects the 29th in common years.
    static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (f[1] < 1 || f[1] > 12 || f[2] < 1 || f[2] > kDays[f[1] - 1])
        return false;
    // Gregorian rule: a century year is a leap year only when divisible by 400, so 1900 is not and
    // 2000 is.
    const bool leap = (f[0] % 4 == 0 && f[0] % 100 != 0) || f[0] % 400 == 0;
    if (f[1] == 2 && f[2] == 29 && !leap)
        return false;
    // Seconds stop at 59, so a leap second written as 60 is rejected.
    return f[3] >= 0 && f[3] < 24 && f[4] >= 0 && f[4] < 60 && f[5] >= 0 && f[5] < 60;
}

// Nanoseconds from the digits after a decimal point, as many as there are.
SQLUINTEGER fractionOf(std::string_view digits) {
    // Reads up to nine digits and scales them to nanoseconds: "5" gives 500000000 and "1234567"
    // gives 123456700. Digits past the ninth are not read.
    SQLUINTEGER nanoseconds = 0;
    int place = 0;
    for (; place < 9 && place < static_cast<int>(digits.size()); ++place) {
        if (digits[static_cast<std::size_t>(place)] < '0' ||
            digits[static_cast<std::size_t>(place)] > '9')
            invalidCharacterValue();
        nanoseconds = nanoseconds * 10 +
                      static_cast<SQLUINTEGER>(digits[static_cast<std::size_t>(place)] - '0');
    }
    for (; place < 9; ++place)
        nanoseconds *= 10;
    return nanoseconds;
}

// Date and time fields from "YYYY-MM-DD HH:MM:SS[.fffffff]"; text that is no
// such moment is 22018.
SQL_TIMESTAMP_STRUCT timestampOf(const Value& value, SQLSMALLINT cType) {
    // DateTime and extended datetime values are formatted to text first, so every source is parsed
    // the same way.
    std::string text;
    if (value.type == Value::Type::DateTime || value.type == Value::Type::ExtendedDateTime)
        appendCharacterForm(value, text);
    else if (value.type == Value::Type::Text)
        text = value.bytes;
    else
        restricted(cType);
    SQL_TIMESTAMP_STRUCT ts{};
    int fields[6] = {};
    std::size_t pos = 0;
    // Each from_chars reads one field, and pos then skips exactly one character, whatever it is,
    // so any single separator is accepted between fields.
    for (int i = 0; i < 6; ++i) {
        if (i == 3 && pos >= text.size()) // a date alone is midnight
            break;
        // min keeps begin inside the text when the previous field ended at the end. from_chars
        // then sees an empty range and the text is invalid, as with "YYYY-MM" alone.
        const char* begin = text.data() + std::min(pos, text.size());
        auto [ptr, ec] = std::from_chars(begin, text.data() + text.size(), fields[i]);
        if (ec != std::errc() || ptr == begin)
            invalidCharacterValue();
        pos = static_cast<std::size_t>(ptr - text.data()) + 1;
        // Only after the seconds field does a '.' start a fraction.
        if (i == 5 && ptr != text.data() + text.size() && *ptr == '.')
            ts.fraction = fractionOf(std::string_view(text).substr(pos));
    }
    // Time fields left at zero by a date-only text give midnight, which passes the check.
    if (!isCalendarTime(fields))
        invalidCharacterValue();
    ts.year = static_cast<SQLSMALLINT>(fields[0]);
    ts.month = static_cast<SQLUSMALLINT>(fields[1]);
    ts.day = static_cast<SQLUSMALLINT>(fields[2]);
    ts.hour = static_cast<SQLUSMALLINT>(fields[3]);
    ts.minute = static_cast<SQLUSMALLINT>(fields[4]);
    ts.second = static_cast<SQLUSMALLINT>(fields[5]);
    return ts;
}

void putDouble(Diagnostics&, const Value& value, const ColumnType&, SQLSMALLINT cType, SQLPOINTER target,
               SQLLEN* indicator) {
    // realOf already yields a double, so nothing can be out of range here.
    putFixed(realOf(value, cType), target, indicator);
}

void putFloat(Diagnostics&, const Value& value, const ColumnType&, SQLSMALLINT cType, SQLPOINTER target,
              SQLLEN* indicator) {
    // Infinities and NaN pass through to the float; only finite values beyond the float maximum,
    // such as 1e39, are out of range.
    const double real = realOf(value, cType);
    if (std::isfinite(real) &&
        std::fabs(real) > static_cast<double>(std::numeric_limits<float>::max()))
        outOfRange();
    putFixed(static_cast<float>(real), target, indicator);
}

void putTimestamp(Diagnostics&, const Value& value, const ColumnType&, SQLSMALLINT cType, SQLPOINTER target,
                  SQLLEN* indicator) {
    putFixed(timestampOf(value, cType), target, indicator);
}

void putDate(Diagnostics& diag, const Value& value, const ColumnType&, SQLSMALLINT cType, SQLPOINTER target,
             SQLLEN* indicator) {
    // Any time of day, even a fraction of a second, is reported as 01S07 after the date has been
    // written.
    const SQL_TIMESTAMP_STRUCT ts = timestampOf(value, cType);
    putFixed(SQL_DATE_STRUCT{ts.year, ts.month, ts.day}, target, indicator);
    if (ts.hour != 0 || ts.minute != 0 || ts.second != 0 || ts.fraction != 0)
        diag.add(sqlstate::kFractionalTruncation,
                 "Fractional truncation: the time of day was dropped.");
}

void putTime(Diagnostics& diag, const Value& value, const ColumnType&, SQLSMALLINT cType, SQLPOINTER target,
             SQLLEN* indicator) {
    // The date part is dropped without a warning; only a fraction of a second warns.
    const SQL_TIMESTAMP_STRUCT ts = timestampOf(value, cType);
    putFixed(SQL_TIME_STRUCT{ts.hour, ts.minute, ts.second}, target, indicator);
    if (ts.fraction != 0)
        diag.add(sqlstate::kFractionalTruncation,
                 "Fractional truncation: the fraction of a second was dropped.");
}

// "3F2504E0-4F89-11D3-9A0C-0305E82C3301", with or without braces, as the 16
// bytes Access stores: the first three groups little-endian.
std::array<std::uint8_t, 16> guidFromText(std::string_view text) {
    // Braces are accepted only as a pair around exactly 36 characters.
    if (text.size() == 38 && text.front() == '{' && text.back() == '}')
        text = text.substr(1, 36);
    // Dash positions of the 8-4-4-4-12 layout; every other position must hold a hex digit.
    static constexpr std::size_t kDashes[] = {8, 13, 18, 23};
    if (text.size() != 36)
        invalidCharacterValue();
    std::string hex;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool dash = std::find(std::begin(kDashes), std::end(kDashes), i) != std::end(kDashes);
        if (dash != (text[i] == '-') || (!dash && !std::isxdigit(static_cast<unsigned char>(text[i]))))
            invalidCharacterValue();
        if (!dash)
            hex += text[i];
    }
    std::array<std::uint8_t, 16> bytes{};
    // Each pair of hex digits becomes one byte, and the check above ensures every pair parses.
    for (std::size_t i = 0; i < 16; ++i)
        std::from_chars(hex.data() + 2 * i, hex.data() + 2 * i + 2, bytes[i], 16);
    // Reversing the first four bytes, then the next two and the next two, turns the text's
    // big-endian groups into the stored little-endian layout; text 3F2504E0 becomes bytes E0 04 25
    // 3F.
    std::reverse(bytes.begin(), bytes.begin() + 4);
    std::reverse(bytes.begin() + 4, bytes.begin() + 6);
    std::reverse(bytes.begin() + 6, bytes.begin() + 8);
    return bytes;
}

void putGuid(Diagnostics&, const Value& value, const ColumnType&, SQLSMALLINT cType, SQLPOINTER target,
             SQLLEN* indicator) {
    std::array<std::uint8_t, 16> guid{};
    if (value.type == Value::Type::Guid)
        guid = value.guid;
    else if (value.type == Value::Type::Text)
        guid = guidFromText(value.bytes);
    else
        restricted(cType);
    // Stored as Access writes it: Data1..Data3 little-endian, as SQLGUID is here.
    putFixed(guid, target, indicator);
}

// An exact number as decimal digits: value = digits / 10^scale.
struct ExactDigits {
    bool negative = false;
    std::string digits; // without leading zeros; empty for zero
    // Count of digits after the point. It is negative only while parsing, before parseExact pads
    // with zeros.
    int scale = 0;
};

// Reads "-123.45", "1e+20" or "2.5E-3", the character forms numbers have.
std::optional<ExactDigits> parseExact(std::string_view text) {
    // Leading zeros are dropped, but zeros after the first significant digit are kept, so "007.50"
    // gives digits 750 with scale 2.
    ExactDigits exact;
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        exact.negative = text[i++] == '-';
    bool anyDigit = false, afterPoint = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '.' && !afterPoint) {
            afterPoint = true;
        } else if (c >= '0' && c <= '9') {
            anyDigit = true;
            if (!exact.digits.empty() || c != '0')
                exact.digits += c;
            if (afterPoint)
                ++exact.scale;
        } else {
            break;
        }
    }
    // An exponent shifts the scale: "2.5E-3" reads digits 25 at scale 1, then 1 + 3 = 4, i.e. 25 /
    // 10^4 = 0.0025.
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        int exponent = 0;
        const char* begin = text.data() + i + 1 + (text[i + 1 < text.size() ? i + 1 : i] == '+');
        auto [ptr, ec] = std::from_chars(begin, text.data() + text.size(), exponent);
        // Exponents beyond 400 either way are refused, which also bounds the zero padding below.
        if (ec != std::errc() || exponent < -400 || exponent > 400)
            return std::nullopt;
        exact.scale -= exponent;
        i = static_cast<std::size_t>(ptr - text.data());
    }
    // Text with no digit at all, such as ".", or anything left over after the number, is not a
    // number.
    if (!anyDigit || i != text.size())
        return std::nullopt;
    // A negative scale means trailing zeros: "1e+20" gives digits 1 at scale -20, then twenty
    // zeros are appended at scale 0.
    if (exact.scale < 0) {
        exact.digits.append(static_cast<std::size_t>(-exact.scale), '0');
        exact.scale = 0;
    }
    // Zero is never negative, so "-0.0" gives no digits and a positive sign.
    if (exact.digits.empty())
        exact.negative = false;
    return exact;
}

// Text is trimmed of spaces; the numeric types go through their character form. A failed parse is
// 22018 for text but 22003 for a formatted number, for example one whose exponent exceeds 400.
ExactDigits exactOf(const Value& value, SQLSMALLINT cType) {
    std::string text;
    switch (value.type) {
    case Value::Type::Text:
        text = value.bytes;
        while (!text.empty() && text.back() == ' ')
            text.pop_back();
        text.erase(0, text.find_first_not_of(' '));
        break;
    case Value::Type::Bool:
    case Value::Type::Integer:
    case Value::Type::Money:
    case Value::Type::Decimal:
    case Value::Type::Float32:
    case Value::Type::Float64:
        appendCharacterForm(value, text);
        break;
    default:
        restricted(cType);
    }
    const auto exact = parseExact(text);
    if (!exact)
        value.type == Value::Type::Text ? invalidCharacterValue() : outOfRange();
    return *exact;
}

// SQL_NUMERIC_STRUCT: the value at the scale of its column for Currency and
// Decimal (which applications cannot set here without descriptors), else at
// the scale the value needs. Digits beyond the scale are cut with 01S07;
// more than 38 digits are 22003.
void putNumeric(Diagnostics& diag, const Value& value, const ColumnType& type, SQLSMALLINT cType,
                SQLPOINTER target, SQLLEN* indicator) {
    constexpr std::size_t kMaxDigits = 38;
    ExactDigits exact = exactOf(value, cType);
    const bool exactColumn = type.row->kind == ColumnKind::Money || type.row->kind == ColumnKind::Numeric;
    // Money and Numeric columns use the column's own scale; any other value keeps its own scale,
    // up to 38.
    const int scale = exactColumn ? type.decimalDigits : std::min<int>(exact.scale, kMaxDigits);
    bool truncated = false;
    // Drops digits past the target scale and flags truncation if any dropped digit is not zero:
    // 1.2345 at scale 2 drops 5 and 4, leaving 123, i.e. 1.23, with 01S07.
    while (exact.scale > scale) {
        truncated = truncated || (!exact.digits.empty() && exact.digits.back() != '0');
        if (!exact.digits.empty())
            exact.digits.pop_back();
        --exact.scale;
    }
    // Pads zeros up to the target scale, so 1.5 at scale 4 becomes the digits 15000; zero stays
    // empty.
    if (!exact.digits.empty())
        exact.digits.append(static_cast<std::size_t>(scale - exact.scale), '0');
    // More than 38 digits, padding included, is out of range.
    if (exact.digits.size() > kMaxDigits)
        outOfRange();
    SQL_NUMERIC_STRUCT number{};
    // Precision is the column size for exact columns, otherwise the digit count, with 1 for zero.
    number.precision = static_cast<SQLCHAR>(
        exactColumn ? type.columnSize : std::max<std::size_t>(exact.digits.size(), 1));
    number.scale = static_cast<SQLSCHAR>(scale);
    // ODBC's sign convention: 1 for positive, 0 for negative.
    number.sign = exact.negative ? 0 : 1;
    // The digits as a 128-bit little-endian magnitude: times ten, plus the digit.
    for (const char digit : exact.digits) {
        // Each digit multiplies the 16-byte number by ten and adds the digit, carrying from byte
        // to byte; the digits 300 give 0x012C, stored as the bytes 2C 01.
        unsigned carry = static_cast<unsigned>(digit - '0');
        for (SQLCHAR& byte : number.val) {
            const unsigned next = byte * 10u + carry;
            byte = static_cast<SQLCHAR>(next & 0xFF);
            carry = next >> 8;
        }
    }
    putFixed(number, target, indicator);
    if (truncated)
        diag.add(sqlstate::kFractionalTruncation);
}

// The other way: a parameter's value from the application's buffer, which
// holds one value of the C type.
template <class T> T readAs(const void* data) {
    // memcpy instead of a pointer cast lets an application buffer of any alignment be read.
    T value{};
    std::memcpy(&value, data, sizeof value);
    return value;
}

Value readBit(const void* data) {
    return Value::ofBool(readAs<unsigned char>(data) != 0);
}

template <class T> Value readInteger(const void* data) {
    return Value::ofInteger(static_cast<std::int64_t>(readAs<T>(data)));
}

// Above the largest signed value, an unsigned 64-bit number stays a number.
Value readUnsignedBig(const void* data) {
    // For example 2^63 becomes a double; values this large may round to the nearest double.
    const auto n = readAs<SQLUBIGINT>(data);
    return n > static_cast<SQLUBIGINT>(INT64_MAX) ? Value::ofFloat64(static_cast<double>(n))
                                                  : Value::ofInteger(static_cast<std::int64_t>(n));
}

Value readFloat(const void* data) {
    return Value::ofFloat32(readAs<SQLREAL>(data));
}

Value readDouble(const void* data) {
    return Value::ofFloat64(readAs<SQLDOUBLE>(data));
}

// sql::daysOf gives a day count, or nothing when the date is out of range. The seconds become a
// fraction of a day, so 43200 seconds gives 0.5.
Value dateValue(int year, int month, int day, double secondsOfDay) {
    const auto days = sql::daysOf(year, month, day);
    if (!days)
        throw DriverError(sqlstate::kDatetimeOverflow,
                          "Datetime field overflow: the parameter's date is outside the years "
                          "100 to 9999");
    const double whole = *days;
    const double extra = secondsOfDay / 86400.0;
    // For a day count below zero the fraction is subtracted, so the time moves the value further
    // from zero: day -1 at noon gives -1.5.
    return Value::ofDateTime(whole >= 0 ? whole + extra : whole - extra);
}

Value readDate(const void* data) {
    const auto d = readAs<SQL_DATE_STRUCT>(data);
    return dateValue(d.year, d.month, d.day, 0.0);
}

Value readTime(const void* data) {
    const auto t = readAs<SQL_TIME_STRUCT>(data);
    // A time alone is a fraction of day zero, so 06:00:00 gives 0.25.
    return Value::ofDateTime((t.hour * 3600.0 + t.minute * 60.0 + t.second) / 86400.0);
}

Value readTimestamp(const void* data) {
    const auto t = readAs<SQL_TIMESTAMP_STRUCT>(data);
    return dateValue(t.year, t.month, t.day, t.hour * 3600.0 + t.minute * 60.0 + t.second);
}

// SQLGUID holds Data1..Data3 little-endian here, as Access stores them.
Value readGuid(const void* data) {
    Value value;
    value.type = Value::Type::Guid;
    std::memcpy(value.guid.data(), data, value.guid.size());
    return value;
}

// SQL_NUMERIC_STRUCT: a little-endian magnitude and a scale, as a Decimal.
Value readNumeric(const void* data) {
    const auto n = readAs<SQL_NUMERIC_STRUCT>(data);
    Value value;
    value.type = Value::Type::Decimal;
    // ODBC's sign 0 means negative; a negative scale is read as scale 0.
    value.decimal.negative = n.sign == 0;
    value.decimal.scale = static_cast<std::uint8_t>(n.scale < 0 ? 0 : n.scale);
    // Bytes are packed into 32-bit words, lowest byte first, so the bytes 2C 01 give magnitude[0]
    // = 0x12C.
    for (std::size_t i = 0; i < 12; ++i)
        value.decimal.magnitude[i / 4] |= static_cast<std::uint32_t>(n.val[i]) << (8 * (i % 4));
    return value;
}

using FixedSizeConversion = void (*)(Diagnostics&, const Value&, const ColumnType&, SQLSMALLINT,
                                     SQLPOINTER, SQLLEN*);
using FixedSizeReading = Value (*)(const void*);

struct FixedSizeType {
    SQLSMALLINT cType;
    FixedSizeConversion convert; // a result value into the application's buffer
    FixedSizeReading read;       // a parameter value from the application's buffer
    SQLLEN size;                 // of one value in the application's buffer
};

// Every fixed-size C type, both ways: results are handed out as it and
// parameters read from it, so that a type added here serves both.
constexpr FixedSizeType kFixedSizeTypes[] = {
    {SQL_C_BIT, putBit, readBit, sizeof(unsigned char)},
    {SQL_C_STINYINT, putInteger<signed char>, readInteger<signed char>, sizeof(signed char)},
    {SQL_C_TINYINT, putInteger<signed char>, readInteger<signed char>, sizeof(signed char)},
    {SQL_C_UTINYINT, putInteger<unsigned char>, readInteger<unsigned char>, sizeof(unsigned char)},
    {SQL_C_SSHORT, putInteger<SQLSMALLINT>, readInteger<SQLSMALLINT>, sizeof(SQLSMALLINT)},
    {SQL_C_SHORT, putInteger<SQLSMALLINT>, readInteger<SQLSMALLINT>, sizeof(SQLSMALLINT)},
    {SQL_C_USHORT, putInteger<SQLUSMALLINT>, readInteger<SQLUSMALLINT>, sizeof(SQLUSMALLINT)},
    {SQL_C_SLONG, putInteger<SQLINTEGER>, readInteger<SQLINTEGER>, sizeof(SQLINTEGER)},
    {SQL_C_LONG, putInteger<SQLINTEGER>, readInteger<SQLINTEGER>, sizeof(SQLINTEGER)},
    {SQL_C_ULONG, putInteger<SQLUINTEGER>, readInteger<SQLUINTEGER>, sizeof(SQLUINTEGER)},
    {SQL_C_SBIGINT, putInteger<SQLBIGINT>, readInteger<SQLBIGINT>, sizeof(SQLBIGINT)},
    {SQL_C_UBIGINT, putInteger<SQLUBIGINT>, readUnsignedBig, sizeof(SQLUBIGINT)},
    {SQL_C_DOUBLE, putDouble, readDouble, sizeof(SQLDOUBLE)},
    {SQL_C_FLOAT, putFloat, readFloat, sizeof(SQLREAL)},
    {SQL_C_TYPE_TIMESTAMP, putTimestamp, readTimestamp, sizeof(SQL_TIMESTAMP_STRUCT)},
    {SQL_C_TIMESTAMP, putTimestamp, readTimestamp, sizeof(SQL_TIMESTAMP_STRUCT)},
    {SQL_C_TYPE_DATE, putDate, readDate, sizeof(SQL_DATE_STRUCT)},
    {SQL_C_DATE, putDate, readDate, sizeof(SQL_DATE_STRUCT)},
    {SQL_C_TYPE_TIME, putTime, readTime, sizeof(SQL_TIME_STRUCT)},
    {SQL_C_TIME, putTime, readTime, sizeof(SQL_TIME_STRUCT)},
    {SQL_C_GUID, putGuid, readGuid, sizeof(SQLGUID)},
    {SQL_C_NUMERIC, putNumeric, readNumeric, sizeof(SQL_NUMERIC_STRUCT)},
};

// A linear search of the table. Character, binary, default and unknown C types give nullptr.
const FixedSizeType* fixedSizeType(SQLSMALLINT cType) noexcept {
    for (const FixedSizeType& type : kFixedSizeTypes)
        if (type.cType == cType)
            return &type;
    return nullptr;
}

} // namespace

// SQL_C_DEFAULT is accepted because convertValue resolves it from the column.
bool isSupportedCType(SQLSMALLINT cType) noexcept {
    return cType == SQL_C_DEFAULT || isCharacterCType(cType) || cType == SQL_C_BINARY ||
           fixedSizeType(cType) != nullptr;
}

// Zero for types without a fixed size, such as the character and binary types.
std::size_t fixedCTypeSize(SQLSMALLINT cType) noexcept {
    const FixedSizeType* fixed = fixedSizeType(cType);
    return fixed != nullptr ? static_cast<std::size_t>(fixed->size) : 0;
}

Value readFixedCType(SQLSMALLINT cType, const void* data) {
    const FixedSizeType* fixed = fixedSizeType(cType);
    // Only fixed-size C types can be read from a parameter buffer this way; any other type raises
    // the invalid application buffer type error.
    if (fixed == nullptr)
        throw DriverError(sqlstate::kInvalidApplicationBufferType,
                          "Invalid application buffer type " + std::to_string(cType) +
                              " for a parameter");
    return fixed->read(data);
}

// Fixed-size types have a fixed stride in a bound array whatever buffer length is given;
// SQL_C_LONG gives 4. Other types use the application's buffer length.
SQLLEN boundElementSize(SQLSMALLINT cType, SQLLEN bufferLength) noexcept {
    const FixedSizeType* fixed = fixedSizeType(cType);
    return fixed != nullptr ? fixed->size : bufferLength;
}

namespace {

// The first piece of a value asked for as SQL_C_CHAR or SQL_C_WCHAR,
// written straight into the application's buffer when the whole form fits: a
// text from where the result holds it, the form of a number, date or GUID
// where it is formatted. False, having written nothing that counts, when
// that cannot be.
template <bool wide>
bool putWholeCharacters(const RowValue& source, const ResultColumn& column, SQLPOINTER target,
                        SQLLEN bufferLength, SQLLEN* indicator) {
    // The terminator size doubles as the size of one character unit.
    constexpr std::size_t terminator = wide ? 2 : 1;
    if (target == nullptr || bufferLength < static_cast<SQLLEN>(terminator))
        return false;
    auto* out = static_cast<char*>(target);
    // Wide characters are whole units of two bytes.
    const std::size_t room = (static_cast<std::size_t>(bufferLength) - terminator) & ~(terminator - 1);
    std::size_t length = 0;
    // A streaming text column writes itself straight into the buffer; an empty result leaves the
    // work to the piecewise path.
    if (column.type.row->kind == ColumnKind::Text && source.streaming != nullptr) {
        const std::optional<std::size_t> written = source.streaming->writeText(
            source.column, wide ? TextForm::Utf16 : TextForm::Utf8, out, room);
        if (!written)
            return false;
        length = *written;
    } else {
        const Value& value = source.get();
        // Nulls, and texts or binaries held in the value, are left to the piecewise path.
        if (value.isNull() || value.type == Value::Type::Text || value.type == Value::Type::Binary)
            return false;
        // Where the buffer has room for the longest form, the form is written
        // in place; a buffer cut to the column's size takes it from beside.
        const bool inPlace = !wide && room >= kMaxShortFormLength;
        char aside[kMaxShortFormLength];
        char* form = inPlace ? out : aside;
        const auto formLength = static_cast<std::size_t>(writeShortForm(value, form) - form);
        // Each wide character takes two bytes: a 10-character form needs 20 bytes of room.
        if (formLength * terminator > room)
            return false;
        if constexpr (wide) {
            for (std::size_t i = 0; i < formLength; ++i, length += 2) {
                // The wide path always formats into aside; each byte of the form becomes one
                // UTF-16 unit with the same value.
                const auto unit = static_cast<std::uint16_t>(static_cast<unsigned char>(aside[i]));
                std::memcpy(out + length, &unit, sizeof unit);
            }
        } else {
            if (!inPlace)
                std::memcpy(out, aside, formLength);
            length = formLength;
        }
    }
    // length never exceeds room, so the terminator always fits within bufferLength.
    out[length] = '\0';
    if constexpr (wide)
        out[length + 1] = '\0';
    // The indicator is the length in bytes, without the terminator.
    if (indicator != nullptr)
        *indicator = static_cast<SQLLEN>(length);
    return true;
}

} // namespace

SQLRETURN convertValue(Diagnostics& diag, const RowValue& source, const ResultColumn& column,
                       SQLSMALLINT cType, PieceState& piece, SQLPOINTER target, SQLLEN bufferLength,
                       SQLLEN* indicator) {
    // SQL_C_DEFAULT resolves to the column's default C type before any other check.
    if (cType == SQL_C_DEFAULT)
        cType = column.type.row->defaultCType;
    // SQL_C_TINYINT says nothing of a sign (ODBC 1 let the column decide; only
    // SQL_C_STINYINT is signed for sure): Byte values 128 to 255 come as the
    // unsigned byte they are, so that LibreOffice, which asks for
    // SQL_C_TINYINT, reads every Byte column whole.
    if (cType == SQL_C_TINYINT && column.type.row->kind == ColumnKind::Byte)
        cType = SQL_C_UTINYINT;
    const bool inPieces = isCharacterCType(cType) || cType == SQL_C_BINARY;
    // An unsupported C type is rejected with HYC00 before any piece state changes.
    if (!inPieces && !isSupportedCType(cType))
        throw DriverError(sqlstate::kOptionalFeatureNotImplemented,
                          "Conversion to C type " + std::to_string(cType) + " is not supported.");
    if (piece.cType != cType) {
        // A new C type starts the value afresh.
        piece.cType = cType;
        piece.offset = 0;
        piece.formatted = false;
        piece.finished = false;
    }
    // Once a value, or a null, has been handed out in full, further calls with the same C type
    // answer SQL_NO_DATA.
    if (piece.finished)
        return SQL_NO_DATA;
    // The whole-write shortcut is tried only on a fresh value. When it declines, nothing it wrote
    // counts, and the general path below runs.
    if (piece.offset == 0 && !piece.formatted &&
        ((cType == SQL_C_CHAR &&
          putWholeCharacters<false>(source, column, target, bufferLength, indicator)) ||
         (cType == SQL_C_WCHAR &&
          putWholeCharacters<true>(source, column, target, bufferLength, indicator)))) {
        piece.finished = true;
        return SQL_SUCCESS;
    }
    const Value& value = source.get();
    if (value.isNull()) {
        // A null with no indicator to report it through is an error (22002).
        if (indicator == nullptr)
            throw DriverError(sqlstate::kNullIndicatorRequired);
        *indicator = SQL_NULL_DATA;
        piece.finished = true;
        return SQL_SUCCESS;
    }
    // Character and binary data go out in pieces, formatted once into the piece state.
    if (inPieces)
        return putNextPiece(diag, sourceBytes(value, column, cType, piece), cType, piece, target,
                            bufferLength, indicator);
    // Fixed-size types come whole, in one call.
    if (const FixedSizeType* fixed = fixedSizeType(cType); target != nullptr && fixed != nullptr)
        fixed->convert(diag, value, column.type, cType, target, indicator);
    else if (indicator != nullptr && fixed != nullptr)
        *indicator = fixed->size; // bound for its length alone
    // Marked finished even when nothing was written, so a second call returns SQL_NO_DATA.
    piece.finished = true;
    return SQL_SUCCESS;
}

} // namespace kelvara::driver::odbc
