#include "driver/sql/jet/value_compare.hpp"

#include "driver/sql/jet/date_literal.hpp"
#include "driver/sql/jet/exact_number.hpp"
#include "driver/core/text.hpp"

#include <cmath>
#include <cstring>

namespace kelvara::driver::sql {
namespace {

using Type = Value::Type;

template <typename T> int threeWay(T a, T b) noexcept {
    return a < b ? -1 : (a > b ? 1 : 0);
}

bool isNumber(Type type) noexcept {
    switch (type) {
    case Type::Bool:
    case Type::Integer:
    case Type::Money:
    case Type::Decimal:
    case Type::Float32:
    case Type::Float64:
        return true;
    default:
        return false;
    }
}

bool isFloat(Type type) noexcept {
    return type == Type::Float32 || type == Type::Float64;
}

ExactNumber exactOf(const Value& v) noexcept {
    switch (v.type) {
    case Type::Bool:
        return exactFromInteger(v.boolean ? -1 : 0);
    case Type::Money:
        return exactFromInteger(v.integer, -4);
    case Type::Decimal:
        return exactFromDecimal(v.decimal);
    default:
        return exactFromInteger(v.integer);
    }
}

// Dates count as their linear day number when compared with plain numbers.
double doubleOf(const Value& v) noexcept {
    switch (v.type) {
    case Type::Float32:
        return static_cast<double>(v.float32);
    case Type::Float64:
        return v.float64;
    case Type::DateTime:
        return linearDays(v.float64);
    default:
        return exactToDouble(exactOf(v));
    }
}

bool isDate(Type type) noexcept {
    return type == Type::DateTime || type == Type::ExtendedDateTime;
}

// Extended dates hold 100 ns ticks; anything compared with one goes there.
std::int64_t ticksOf(const Value& v) noexcept {
    if (v.type == Type::ExtendedDateTime)
        return v.integer;
    return ticksOfAccessDays(v.type == Type::DateTime ? v.float64 : doubleOf(v));
}

int compareSameType(const Value& a, const Value& b) noexcept {
    switch (a.type) {
    case Type::Bool:
        return threeWay(b.boolean, a.boolean); // True is -1, below False's 0
    case Type::Integer:
    case Type::Money:
        return threeWay(a.integer, b.integer);
    case Type::Float32:
        return compareDoubles(static_cast<double>(a.float32), static_cast<double>(b.float32));
    case Type::Float64:
        return compareDoubles(a.float64, b.float64);
    case Type::Decimal:
        return compareExact(exactFromDecimal(a.decimal), exactFromDecimal(b.decimal));
    case Type::DateTime:
        return compareDoubles(linearDays(a.float64), linearDays(b.float64));
    case Type::ExtendedDateTime:
        return threeWay(a.integer, b.integer);
    case Type::Text:
        return compareText(a.bytes, b.bytes);
    case Type::Binary:
        return threeWay(a.bytes.compare(b.bytes), 0);
    case Type::Guid:
        return threeWay(std::memcmp(a.guid.data(), b.guid.data(), a.guid.size()), 0);
    case Type::Null:
        break;
    }
    return 0;
}

} // namespace

double comparedAsDouble(const Value& v) noexcept {
    return doubleOf(v);
}

int compareDoubles(double a, double b) noexcept {
    const bool nanA = std::isnan(a);
    const bool nanB = std::isnan(b);
    if (nanA || nanB)
        return threeWay(nanA, nanB);
    return threeWay(a, b);
}

int compareValues(const Value& a, const Value& b) noexcept {
    if (a.type == b.type)
        return compareSameType(a, b);
    const bool numberOrDateA = isNumber(a.type) || isDate(a.type);
    const bool numberOrDateB = isNumber(b.type) || isDate(b.type);
    if (!numberOrDateA || !numberOrDateB)
        return kIncomparable;
    if (a.type == Type::ExtendedDateTime || b.type == Type::ExtendedDateTime)
        return threeWay(ticksOf(a), ticksOf(b));
    if (isFloat(a.type) || isFloat(b.type) || a.type == Type::DateTime || b.type == Type::DateTime)
        return compareDoubles(doubleOf(a), doubleOf(b));
    return compareExact(exactOf(a), exactOf(b));
}

} // namespace kelvara::driver::sql
