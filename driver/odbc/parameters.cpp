#include "driver/odbc/parameters.hpp"

#include "driver/core/error.hpp"
#include "driver/core/sqlstate.hpp"
#include "driver/core/text_codec.hpp"
#include "driver/sql/jet_values.hpp"

#include <cstring>
#include <string>

namespace kelvara::driver::odbc {
namespace {

// SQL_C_DEFAULT: the C type that goes with the SQL type.
SQLSMALLINT defaultCTypeFor(SQLSMALLINT sqlType) noexcept {
    switch (sqlType) {
    case SQL_BIT:
        return SQL_C_BIT;
    case SQL_TINYINT:
        return SQL_C_UTINYINT;
    case SQL_SMALLINT:
        return SQL_C_SSHORT;
    case SQL_INTEGER:
        return SQL_C_SLONG;
    case SQL_BIGINT:
        return SQL_C_SBIGINT;
    case SQL_REAL:
        return SQL_C_FLOAT;
    case SQL_FLOAT:
    case SQL_DOUBLE:
        return SQL_C_DOUBLE;
    case SQL_TYPE_DATE:
    case SQL_DATE:
        return SQL_C_TYPE_DATE;
    case SQL_TYPE_TIME:
    case SQL_TIME:
        return SQL_C_TYPE_TIME;
    case SQL_TYPE_TIMESTAMP:
    case SQL_TIMESTAMP:
        return SQL_C_TYPE_TIMESTAMP;
    case SQL_BINARY:
    case SQL_VARBINARY:
    case SQL_LONGVARBINARY:
        return SQL_C_BINARY;
    case SQL_WCHAR:
    case SQL_WVARCHAR:
    case SQL_WLONGVARCHAR:
        return SQL_C_WCHAR;
    default:
        return SQL_C_CHAR;
    }
}

// The bytes of a character or binary value: `length` from the indicator,
// or up to the terminating NUL (of `unit` bytes) for SQL_NTS.
std::string bytesOf(const ParameterBinding& b, SQLLEN length, std::size_t unit) {
    const auto* data = static_cast<const char*>(b.value);
    if (length == SQL_NTS) {
        std::size_t n = 0;
        while (true) {
            bool zero = true;
            for (std::size_t i = 0; i < unit; ++i)
                zero = zero && data[n + i] == 0;
            if (zero)
                break;
            n += unit;
        }
        return std::string(data, n);
    }
    return std::string(data, static_cast<std::size_t>(length));
}

std::string utf8FromUtf16(const std::string& bytes) {
    std::string out;
    detail::appendUtf16le(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), out);
    return out;
}

template <class T> T read(const ParameterBinding& b) {
    T value{};
    std::memcpy(&value, b.value, sizeof value);
    return value;
}

Value dateValue(int year, int month, int day, double secondsOfDay) {
    const auto days = sql::daysOf(year, month, day);
    if (!days)
        throw DriverError(sqlstate::kDatetimeOverflow,
                          "Datetime field overflow: the parameter's date is outside the years "
                          "100 to 9999");
    const double whole = *days;
    const double extra = secondsOfDay / 86400.0;
    return Value::ofDateTime(whole >= 0 ? whole + extra : whole - extra);
}

// SQL_NUMERIC_STRUCT: a little-endian magnitude and a scale, as a Decimal.
Value numericValue(const SQL_NUMERIC_STRUCT& n) {
    Value value;
    value.type = Value::Type::Decimal;
    value.decimal.negative = n.sign == 0;
    value.decimal.scale = static_cast<std::uint8_t>(n.scale < 0 ? 0 : n.scale);
    for (std::size_t i = 0; i < 12; ++i)
        value.decimal.magnitude[i / 4] |= static_cast<std::uint32_t>(n.val[i]) << (8 * (i % 4));
    return value;
}

Value valueOf(const ParameterBinding& b) {
    const SQLLEN length = b.indicator != nullptr ? *b.indicator : SQL_NTS;
    if (length == SQL_NULL_DATA || b.value == nullptr)
        return {};
    if (length == SQL_DATA_AT_EXEC || length <= SQL_LEN_DATA_AT_EXEC_OFFSET)
        throw DriverError(sqlstate::kOptionalFeatureNotImplemented,
                          "Parameters sent at execution time are not supported by this driver");
    const SQLSMALLINT cType = b.cType == SQL_C_DEFAULT ? defaultCTypeFor(b.sqlType) : b.cType;
    switch (cType) {
    case SQL_C_CHAR:
        return Value::ofText(bytesOf(b, b.indicator ? length : SQL_NTS, 1));
    case SQL_C_WCHAR:
        return Value::ofText(utf8FromUtf16(bytesOf(b, b.indicator ? length : SQL_NTS, 2)));
    case SQL_C_BINARY:
        return Value::ofBinary(bytesOf(b, length == SQL_NTS ? b.bufferLength : length, 1));
    case SQL_C_BIT:
        return Value::ofBool(read<unsigned char>(b) != 0);
    case SQL_C_TINYINT:
    case SQL_C_STINYINT:
        return Value::ofInteger(read<signed char>(b));
    case SQL_C_UTINYINT:
        return Value::ofInteger(read<unsigned char>(b));
    case SQL_C_SHORT:
    case SQL_C_SSHORT:
        return Value::ofInteger(read<SQLSMALLINT>(b));
    case SQL_C_USHORT:
        return Value::ofInteger(read<SQLUSMALLINT>(b));
    case SQL_C_LONG:
    case SQL_C_SLONG:
        return Value::ofInteger(read<SQLINTEGER>(b));
    case SQL_C_ULONG:
        return Value::ofInteger(read<SQLUINTEGER>(b));
    case SQL_C_SBIGINT:
        return Value::ofInteger(read<SQLBIGINT>(b));
    case SQL_C_UBIGINT: {
        const auto n = read<SQLUBIGINT>(b);
        return n > static_cast<SQLUBIGINT>(INT64_MAX) ? Value::ofFloat64(static_cast<double>(n))
                                                      : Value::ofInteger(static_cast<std::int64_t>(n));
    }
    case SQL_C_FLOAT:
        return Value::ofFloat32(read<float>(b));
    case SQL_C_DOUBLE:
        return Value::ofFloat64(read<double>(b));
    case SQL_C_NUMERIC:
        return numericValue(read<SQL_NUMERIC_STRUCT>(b));
    case SQL_C_TYPE_DATE:
    case SQL_C_DATE: {
        const auto d = read<SQL_DATE_STRUCT>(b);
        return dateValue(d.year, d.month, d.day, 0.0);
    }
    case SQL_C_TYPE_TIME:
    case SQL_C_TIME: {
        const auto t = read<SQL_TIME_STRUCT>(b);
        return Value::ofDateTime((t.hour * 3600.0 + t.minute * 60.0 + t.second) / 86400.0);
    }
    case SQL_C_TYPE_TIMESTAMP:
    case SQL_C_TIMESTAMP: {
        const auto t = read<SQL_TIMESTAMP_STRUCT>(b);
        return dateValue(t.year, t.month, t.day, t.hour * 3600.0 + t.minute * 60.0 + t.second);
    }
    default:
        throw DriverError(sqlstate::kInvalidApplicationBufferType,
                          "Invalid application buffer type " + std::to_string(cType) +
                              " for a parameter");
    }
}

} // namespace

bool isSupportedParameterType(SQLSMALLINT cType) noexcept {
    switch (cType) {
    case SQL_C_DEFAULT:
    case SQL_C_CHAR:
    case SQL_C_WCHAR:
    case SQL_C_BINARY:
    case SQL_C_BIT:
    case SQL_C_TINYINT:
    case SQL_C_STINYINT:
    case SQL_C_UTINYINT:
    case SQL_C_SHORT:
    case SQL_C_SSHORT:
    case SQL_C_USHORT:
    case SQL_C_LONG:
    case SQL_C_SLONG:
    case SQL_C_ULONG:
    case SQL_C_SBIGINT:
    case SQL_C_UBIGINT:
    case SQL_C_FLOAT:
    case SQL_C_DOUBLE:
    case SQL_C_NUMERIC:
    case SQL_C_TYPE_DATE:
    case SQL_C_DATE:
    case SQL_C_TYPE_TIME:
    case SQL_C_TIME:
    case SQL_C_TYPE_TIMESTAMP:
    case SQL_C_TIMESTAMP:
        return true;
    default:
        return false;
    }
}

std::vector<Value> readParameters(const std::vector<ParameterBinding>& bindings,
                                  std::size_t count) {
    std::vector<Value> values;
    for (std::size_t i = 0; i < count && i < bindings.size() && bindings[i].bound; ++i)
        values.push_back(valueOf(bindings[i]));
    return values;
}

} // namespace kelvara::driver::odbc
