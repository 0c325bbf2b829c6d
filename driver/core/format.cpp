#include "driver/core/format.hpp"

#include "driver/core/civil_date.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

namespace kelvara::driver {
namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

// Days from 1970-01-01 to Access's day zero, 1899-12-30.
constexpr std::int64_t kSecondsPerDay = 86400;
// Far beyond 9999-12-31 (2958465): values there are damage, not dates.
constexpr double kMaxDays = 1e8;

// Powers of ten exact in a double; up to 1e10 (5^10 < 2^24) in a float too.
constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6, 1e7,
                                   1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

// "00" to "99": two digits at a time, as the character forms of numbers and
// dates are written once for every value a client reads.
constexpr char kTwoDigits[] = "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
                              "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
                              "8081828384858687888990919293949596979899";

// Two digits of `value` (below 100) at `p`; returns the end.
char* writeTwoDigits(std::uint64_t value, char* p) {
    std::memcpy(p, kTwoDigits + 2 * value, 2);
    return p + 2;
}

// The decimal digits of `value`, at least `width` of them with leading
// zeros, written to end at `end`; returns where they start.
char* digitsBefore(std::uint64_t value, int width, char* end) {
    char* p = end;
    while (value >= 100) {
        p -= 2;
        std::memcpy(p, kTwoDigits + 2 * (value % 100), 2);
        value /= 100;
    }
    if (value >= 10) {
        p -= 2;
        std::memcpy(p, kTwoDigits + 2 * value, 2);
    } else {
        *--p = static_cast<char>('0' + value);
    }
    while (end - p < width)
        *--p = '0';
    return p;
}

// |value|, negated in unsigned arithmetic so that the smallest value has one.
std::uint64_t magnitudeOf(std::int64_t value) {
    return value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
}

// Writes `value` with at least `width` digits at `p`; returns the end.
char* writePadded(std::uint64_t value, int width, char* p) {
    char digits[24];
    char* end = digits + sizeof digits;
    const char* start = digitsBefore(value, width, end);
    const auto length = static_cast<std::size_t>(end - start);
    std::memcpy(p, start, length);
    return p + length;
}

// Writes n / 10^decimals in fixed notation at `p`; returns the end.
char* writeFixedDecimal(bool negative, std::uint64_t n, int decimals, char* p) {
    char digits[24];
    char* end = digits + sizeof digits;
    // "0.05": a units digit and zeros after the point.
    const char* start = digitsBefore(n, decimals + 1, end);
    if (negative)
        *p++ = '-';
    const auto whole = static_cast<std::size_t>(end - start - decimals);
    std::memcpy(p, start, whole);
    p += whole;
    if (decimals > 0) {
        *p++ = '.';
        std::memcpy(p, start + whole, static_cast<std::size_t>(decimals));
        p += decimals;
    }
    return p;
}

// Most stored Singles and Doubles are short decimals (prices, measures), and
// std::to_chars spends several hundred instructions on each. Tried first:
// with 0, 1, 2, ... decimals, the decimal n / 10^k nearest the value. When it
// converts back to the value (both n and 10^k are exact, so the division
// rounds once, as reading the text would) and has at most digits10 significant
// digits, it is the only decimal that short which converts to the value, so
// it is the shortest form, the one std::to_chars gives. From 0.001 up, and
// without four trailing zeros, fixed notation is never longer than the
// exponent form, which std::to_chars takes only when it is shorter. Returns
// nullptr where it does not apply; tests compare it with std::to_chars.
template <typename T> char* writeShortDecimal(T value, char* p) {
    constexpr T kLimit = static_cast<T>(kPowersOfTen[std::numeric_limits<T>::digits10]);
    const T magnitude = std::fabs(value);
    if (!(magnitude >= static_cast<T>(0.001) && magnitude < kLimit))
        return nullptr; // also NaN, infinities and zeros
    for (int decimals = 0; decimals <= 10; ++decimals) {
        const T power = static_cast<T>(kPowersOfTen[decimals]);
        const T scaled = magnitude * power;
        if (scaled >= kLimit)
            return nullptr; // more than digits10 digits
        const auto n = static_cast<std::uint64_t>(scaled + static_cast<T>(0.5));
        if (static_cast<T>(n) / power != magnitude)
            continue;
        const bool trailingZeros = decimals > 0 ? n % 10 == 0 : n % 10000 == 0;
        if (trailingZeros)
            return nullptr;
        return writeFixedDecimal(value < 0, n, decimals, p);
    }
    return nullptr;
}

// Shortest round-trip forms take at most 24 characters.
template <typename T> char* writeNumber(T value, char* p) {
    if constexpr (std::is_floating_point_v<T>) {
        if (char* end = writeShortDecimal(value, p))
            return end;
        return std::to_chars(p, p + 32, value).ptr;
    } else {
        if (value < 0)
            *p++ = '-';
        return writePadded(magnitudeOf(value), 1, p);
    }
}

char* writeDateTime(double value, char* p) {
    if (!std::isfinite(value) || std::fabs(value) > kMaxDays) {
        return p;
    }
    // The whole part counts days from 1899-12-30, backwards when negative;
    // the fraction is always the time after midnight of that day.
    const double wholeDays = std::trunc(value);
    const double fraction = std::fabs(value - wholeDays);
    auto days = static_cast<std::int64_t>(wholeDays);
    // Rounded half up, as llround would round this positive number, without
    // a call: the part after the point of a number this small is exact.
    const double exactSeconds = fraction * kSecondsPerDay;
    auto seconds = static_cast<std::int64_t>(exactSeconds);
    if (exactSeconds - static_cast<double>(seconds) >= 0.5)
        ++seconds;
    if (seconds >= kSecondsPerDay) {
        seconds -= kSecondsPerDay;
        ++days;
    }
    const CivilDate date = civilFromDays(days + kUnixDaysOfAccessEpoch);
    if (date.year < 0) {
        *p++ = '-';
    }
    p = writePadded(static_cast<std::uint64_t>(date.year < 0 ? -date.year : date.year), 4, p);
    *p++ = '-';
    p = writeTwoDigits(static_cast<std::uint64_t>(date.month), p);
    *p++ = '-';
    p = writeTwoDigits(static_cast<std::uint64_t>(date.day), p);
    *p++ = ' ';
    p = writeTwoDigits(static_cast<std::uint64_t>(seconds / 3600), p);
    *p++ = ':';
    p = writeTwoDigits(static_cast<std::uint64_t>(seconds / 60 % 60), p);
    *p++ = ':';
    return writeTwoDigits(static_cast<std::uint64_t>(seconds % 60), p);
}

// Days from 0001-01-01, where extended dates count from, to 1970-01-01.
constexpr std::int64_t kExtendedEpochToUnix = 719162;
constexpr std::int64_t kTicksPerSecond = 10000000;
constexpr std::int64_t kTicksPerDay = kSecondsPerDay * kTicksPerSecond;

char* writeExtendedDateTime(std::int64_t ticks, char* p) {
    if (ticks < 0) {
        return p;
    }
    const CivilDate date = civilFromDays(ticks / kTicksPerDay - kExtendedEpochToUnix);
    const std::int64_t timeOfDay = ticks % kTicksPerDay;
    const std::int64_t seconds = timeOfDay / kTicksPerSecond;
    p = writePadded(static_cast<std::uint64_t>(date.year), 4, p);
    *p++ = '-';
    p = writeTwoDigits(static_cast<std::uint64_t>(date.month), p);
    *p++ = '-';
    p = writeTwoDigits(static_cast<std::uint64_t>(date.day), p);
    *p++ = ' ';
    p = writeTwoDigits(static_cast<std::uint64_t>(seconds / 3600), p);
    *p++ = ':';
    p = writeTwoDigits(static_cast<std::uint64_t>(seconds / 60 % 60), p);
    *p++ = ':';
    p = writeTwoDigits(static_cast<std::uint64_t>(seconds % 60), p);
    *p++ = '.';
    return writePadded(static_cast<std::uint64_t>(timeOfDay % kTicksPerSecond), 7, p);
}

char* writeMoney(std::int64_t tenThousandths, char* p) {
    const std::uint64_t magnitude = magnitudeOf(tenThousandths);
    if (tenThousandths < 0) {
        *p++ = '-';
    }
    p = writePadded(magnitude / 10000, 1, p);
    *p++ = '.';
    return writePadded(magnitude % 10000, 4, p);
}

__extension__ typedef unsigned __int128 Uint128;

char* writeDecimal(const Decimal& value, char* p) {
    Uint128 magnitude = 0;
    for (std::size_t word = value.magnitude.size(); word-- > 0;) {
        magnitude = (magnitude << 32) | value.magnitude[word];
    }
    char digits[48];
    int length = 0;
    do {
        digits[length++] = static_cast<char>('0' + static_cast<int>(magnitude % 10));
        magnitude /= 10;
    } while (magnitude != 0);
    const int scale = value.scale;
    while (length <= scale) {
        digits[length++] = '0';
    }
    const bool isZero = length == scale + 1 && [&] {
        for (int i = 0; i < length; ++i) {
            if (digits[i] != '0') {
                return false;
            }
        }
        return true;
    }();
    if (value.negative && !isZero) {
        *p++ = '-';
    }
    for (int i = length; i-- > 0;) {
        *p++ = digits[i];
        if (i == scale && scale > 0) {
            *p++ = '.';
        }
    }
    return p;
}

char* writeHexByte(unsigned char byte, char* p) {
    *p++ = kHexDigits[byte >> 4];
    *p++ = kHexDigits[byte & 0x0F];
    return p;
}

// Access stores the first three groups of a GUID little-endian.
char* writeGuid(const std::array<std::uint8_t, 16>& bytes, char* p) {
    static constexpr int kOrder[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) {
            *p++ = '-';
        }
        p = writeHexByte(bytes[static_cast<std::size_t>(kOrder[i])], p);
    }
    return p;
}

void appendHex(const std::string& bytes, std::string& out) {
    const std::size_t start = out.size();
    out.resize(start + 2 * bytes.size());
    char* target = out.data() + start;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        *target++ = kHexDigits[byte >> 4];
        *target++ = kHexDigits[byte & 0x0F];
    }
}

} // namespace

char* writeShortForm(const Value& value, char* out) {
    switch (value.type) {
    case Value::Type::Bool:
        *out++ = value.boolean ? '1' : '0';
        return out;
    case Value::Type::Integer:
        return writeNumber(value.integer, out);
    case Value::Type::Float32:
        return writeNumber(value.float32, out);
    case Value::Type::Float64:
        return writeNumber(value.float64, out);
    case Value::Type::Money:
        return writeMoney(value.integer, out);
    case Value::Type::Decimal:
        return writeDecimal(value.decimal, out);
    case Value::Type::DateTime:
        return writeDateTime(value.float64, out);
    case Value::Type::ExtendedDateTime:
        return writeExtendedDateTime(value.integer, out);
    case Value::Type::Guid:
        return writeGuid(value.guid, out);
    case Value::Type::Null:
    case Value::Type::Text:
    case Value::Type::Binary:
        return out;
    }
    return out;
}

void appendCharacterForm(const Value& value, std::string& out) {
    switch (value.type) {
    case Value::Type::Text:
        out += value.bytes;
        return;
    case Value::Type::Binary:
        appendHex(value.bytes, out);
        return;
    default: {
        char buffer[kMaxShortFormLength];
        out.append(buffer, writeShortForm(value, buffer));
        return;
    }
    }
}

} // namespace kelvara::driver
