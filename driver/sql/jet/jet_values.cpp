#include "driver/sql/jet/jet_values.hpp"

#include "driver/core/civil_date.hpp"
#include "driver/core/error.hpp"
#include "driver/core/format.hpp"
#include "driver/core/sqlstate.hpp"
#include "driver/core/statement_stop.hpp"
#include "driver/core/text.hpp"
#include "driver/sql/jet/date_literal.hpp"
#include "driver/sql/jet/exact_number.hpp"
#include "driver/sql/jet/value_compare.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

namespace kelvara::driver::sql {
namespace {


[[noreturn]] void mismatch(const std::string& what) {
    throw DriverError(sqlstate::kInvalidCastValue, "Data type mismatch: " + what);
}

[[noreturn]] void overflow(const std::string& what) {
    throw DriverError(sqlstate::kNumericOutOfRange, "Overflow: " + what);
}

[[noreturn]] void divisionByZero() {
    throw DriverError(sqlstate::kDivisionByZero, "Division by zero");
}

bool isWhole(Value::Type type) noexcept {
    return type == Value::Type::Integer || type == Value::Type::Bool;
}

std::int64_t wholeOf(const Value& v) noexcept {
    return v.type == Value::Type::Bool ? (v.boolean ? -1 : 0) : v.integer;
}

// Whole numbers stay Long while they fit; beyond, Jet goes on in Double.
Value wholeResult(Int128 result) {
    if (result >= std::numeric_limits<std::int32_t>::min() &&
        result <= std::numeric_limits<std::int32_t>::max())
        return Value::ofInteger(static_cast<std::int64_t>(result));
    return Value::ofFloat64(static_cast<double>(result));
}

ExactNumber exactOfValue(const Value& v) {
    switch (v.type) {
    case Value::Type::Money:
        return exactFromInteger(v.integer, -4);
    case Value::Type::Decimal:
        return exactFromDecimal(v.decimal);
    default:
        return exactFromInteger(wholeOf(v));
    }
}

// Brings an exact number to at most 28 decimals and 96 bits, as a Decimal.
Value decimalResult(ExactNumber n) {
    while (n.exponent > 0) {
        n.magnitude *= 10;
        --n.exponent;
    }
    // The digits to drop are dropped at once, so that rounding happens once.
    const UInt128 limit = UInt128{1} << 96;
    while (n.exponent < -28 || (n.magnitude >= limit && n.exponent < 0)) {
        int drop = std::max(1, -28 - n.exponent);
        UInt128 step = 1;
        for (int i = 0; i < drop; ++i)
            step *= 10;
        while (n.magnitude / step >= limit && n.exponent + drop < 0) {
            step *= 10;
            ++drop;
        }
        const UInt128 rest = n.magnitude % step;
        n.magnitude /= step;
        if (rest * 2 > step || (rest * 2 == step && (n.magnitude & 1)))
            ++n.magnitude;
        n.exponent += drop;
    }
    if (n.magnitude >= limit)
        overflow("the result does not fit a Decimal");
    Value v;
    v.type = Value::Type::Decimal;
    v.decimal.negative = n.negative && n.magnitude != 0;
    v.decimal.scale = static_cast<std::uint8_t>(-n.exponent);
    for (int i = 0; i < 4; ++i)
        v.decimal.magnitude[static_cast<std::size_t>(i)] =
            static_cast<std::uint32_t>(n.magnitude >> (32 * i));
    return v;
}

ExactNumber alignedTo(ExactNumber n, int exponent) {
    while (n.exponent > exponent) {
        n.magnitude *= 10;
        --n.exponent;
    }
    return n;
}

Value exactArithmetic(ast::BinaryOp op, const Value& a, const Value& b) {
    ExactNumber x = exactOfValue(a);
    ExactNumber y = exactOfValue(b);
    ExactNumber r;
    if (op == ast::BinaryOp::Multiply) {
        r.magnitude = x.magnitude * y.magnitude;
        if (x.magnitude != 0 && r.magnitude / x.magnitude != y.magnitude)
            overflow("the product does not fit a Decimal");
        r.exponent = x.exponent + y.exponent;
        r.negative = x.negative != y.negative;
        return decimalResult(r);
    }
    if (op == ast::BinaryOp::Subtract)
        y.negative = !y.negative && y.magnitude != 0;
    const int exponent = std::min(x.exponent, y.exponent);
    x = alignedTo(x, exponent);
    y = alignedTo(y, exponent);
    r.exponent = exponent;
    if (x.negative == y.negative) {
        r.magnitude = x.magnitude + y.magnitude;
        r.negative = x.negative;
    } else if (x.magnitude >= y.magnitude) {
        r.magnitude = x.magnitude - y.magnitude;
        r.negative = x.negative;
    } else {
        r.magnitude = y.magnitude - x.magnitude;
        r.negative = y.negative;
    }
    return decimalResult(r);
}

// Currency keeps four decimals exactly, in ten-thousandths; a product is
// rounded half to even back to four decimals.
Value moneyArithmetic(ast::BinaryOp op, const Value& a, const Value& b) {
    const auto units = [](const Value& v) -> Int128 {
        return v.type == Value::Type::Money ? v.integer : Int128{wholeOf(v)} * 10000;
    };
    Int128 result = 0;
    if (op == ast::BinaryOp::Add) {
        result = units(a) + units(b);
    } else if (op == ast::BinaryOp::Subtract) {
        result = units(a) - units(b);
    } else {
        const Int128 product = units(a) * units(b);
        result = product / 10000;
        const Int128 rest = product % 10000;
        const Int128 twice = (rest < 0 ? -rest : rest) * 2;
        if (twice > 10000 || (twice == 10000 && (result & 1)))
            result += product < 0 ? -1 : 1;
    }
    if (result > std::numeric_limits<std::int64_t>::max() ||
        result < std::numeric_limits<std::int64_t>::min())
        overflow("the result does not fit a Currency");
    return Value::ofMoney(static_cast<std::int64_t>(result));
}

// Whole-number division and Mod round their operands half to even first.
std::int64_t wholeOperand(const Value& v) {
    if (isWhole(v.type))
        return wholeOf(v);
    const double rounded = roundHalfEven(toDouble(v));
    if (!(std::fabs(rounded) < 9.2e18))
        overflow("the number is too large for a whole-number division");
    return static_cast<std::int64_t>(rounded);
}

// CStr of a Single or Double: `significant` digits (7 or 15), written out
// plainly unless that takes more digits than the type holds: 1E+15, but
// 0.000000023423421 (15 decimals) plainly and 2.342342133E-07 (16) not.
std::string formatDouble(double value, int significant) {
    if (!std::isfinite(value))
        overflow("the number is not finite");
    if (value == 0.0)
        return "0";
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*E", significant - 1, value);
    std::string_view text(buffer);
    const std::size_t e = text.find('E');
    const int exponent = std::atoi(buffer + e + 1);
    std::string digits;
    for (char c : text.substr(0, e)) {
        if (c >= '0' && c <= '9')
            digits += c;
    }
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();
    const int count = static_cast<int>(digits.size());
    const std::string sign = value < 0 ? "-" : "";
    if (exponent >= significant || (exponent < 0 && -exponent - 1 + count > significant)) {
        std::snprintf(buffer, sizeof buffer, "E%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
        const std::string mantissa =
            count > 1 ? digits.substr(0, 1) + "." + digits.substr(1) : digits;
        return sign + mantissa + buffer;
    }
    if (exponent < 0)
        return sign + "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
    if (count <= exponent + 1)
        return sign + digits + std::string(static_cast<std::size_t>(exponent + 1 - count), '0');
    return sign + digits.substr(0, static_cast<std::size_t>(exponent + 1)) + "." +
           digits.substr(static_cast<std::size_t>(exponent + 1));
}

std::string formatExact(ExactNumber n) {
    std::string digits;
    UInt128 m = n.magnitude;
    do {
        digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(m % 10)));
        m /= 10;
    } while (m != 0);
    if (n.exponent > 0)
        digits.append(static_cast<std::size_t>(n.exponent), '0');
    if (n.exponent < 0) {
        const auto decimals = static_cast<std::size_t>(-n.exponent);
        if (digits.size() <= decimals)
            digits.insert(0, decimals - digits.size() + 1, '0');
        digits.insert(digits.size() - decimals, ".");
        while (digits.back() == '0')
            digits.pop_back();
        if (digits.back() == '.')
            digits.pop_back();
    }
    return (n.negative && digits != "0" ? "-" : "") + digits;
}

std::string formatDate(double days) {
    // Day zero shows its time alone, midnight too: CStr(TimeSerial(0, 0, 0))
    // is "12:00:00 AM".
    const CivilTime t = civilOf(checkedDate(days, "the date"));
    const bool hasDate = t.year != 1899 || t.month != 12 || t.day != 30;
    const bool hasTime = t.hour != 0 || t.minute != 0 || t.second != 0 || !hasDate;
    char buffer[64];
    std::string text;
    if (hasDate) {
        std::snprintf(buffer, sizeof buffer, "%d/%d/%d", t.month, t.day, t.year);
        text = buffer;
    }
    if (hasTime) {
        const int hour12 = t.hour % 12 == 0 ? 12 : t.hour % 12;
        std::snprintf(buffer, sizeof buffer, "%s%d:%02d:%02d %s", hasDate ? " " : "", hour12,
                      t.minute, t.second, t.hour < 12 ? "AM" : "PM");
        text += buffer;
    }
    return text;
}

} // namespace

Value decimalValue(ExactNumber n) {
    return decimalResult(n);
}

bool isNumberType(Value::Type type) noexcept {
    switch (type) {
    case Value::Type::Bool:
    case Value::Type::Integer:
    case Value::Type::Float32:
    case Value::Type::Float64:
    case Value::Type::Money:
    case Value::Type::Decimal:
        return true;
    default:
        return false;
    }
}

double toDouble(const Value& value) {
    switch (value.type) {
    case Value::Type::Bool:
        return value.boolean ? -1.0 : 0.0;
    case Value::Type::Integer:
        return static_cast<double>(value.integer);
    case Value::Type::Float32:
        return static_cast<double>(value.float32);
    case Value::Type::Float64:
    case Value::Type::DateTime:
        return value.float64;
    case Value::Type::ExtendedDateTime:
        return accessDaysOfTicks(value.integer);
    case Value::Type::Money:
        return static_cast<double>(value.integer) / 10000.0;
    case Value::Type::Decimal:
        return exactToDouble(exactFromDecimal(value.decimal));
    case Value::Type::Text: {
        const auto number = textToDouble(value.bytes);
        if (!number)
            mismatch("'" + value.bytes + "' is not a number");
        return *number;
    }
    default:
        mismatch("the value is not a number");
    }
}

// Access reads text as a number with blanks around it, a sign, thousands
// separators in the whole part ("1,025"), a fraction and an exponent, or as
// &H hexadecimal and &O octal digits of a whole number, which like VBA's
// literals are Integers up to &HFFFF (&HFFFF is -1) and Longs beyond.
std::optional<double> textToDouble(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    if (text.size() > 2 && text[0] == '&') {
        const char radix = static_cast<char>(asciiFold(static_cast<unsigned char>(text[1])));
        if (radix == 'h' || radix == 'o') {
            std::size_t used = 0;
            const auto number = radixNumber(text.substr(2), radix == 'h' ? 16 : 8, used);
            if (!number || used != text.size() - 2)
                return std::nullopt;
            return number;
        }
    }
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    std::string withoutSeparators; // only made when there are thousands separators
    std::string_view plain = text;
    if (text.find(',') != std::string_view::npos) {
        bool wholePart = true;
        for (const char c : text) {
            if (c == ',' && wholePart && !withoutSeparators.empty())
                continue; // a thousands separator
            if (c == '.' || c == 'e' || c == 'E')
                wholePart = false;
            withoutSeparators += c;
        }
        plain = withoutSeparators;
    }
    // Digits or a point first: from_chars would also read "inf" and "nan".
    if (plain.empty() || !((plain.front() >= '0' && plain.front() <= '9') || plain.front() == '.'))
        return std::nullopt;
    double value = 0.0;
    const char* end = plain.data() + plain.size();
    const auto [stop, error] = std::from_chars(plain.data(), end, value);
    if (stop != end)
        return std::nullopt;
    if (error == std::errc::result_out_of_range) {
        // Beyond a Double: too large is an overflow, too small is 0.
        const std::size_t e = plain.find_first_of("eE");
        const bool tiny = e != std::string_view::npos && plain.find('-', e) != std::string_view::npos;
        if (!tiny)
            overflow("'" + std::string(text) + "' is too large for a Double");
        return 0.0;
    }
    if (error != std::errc())
        return std::nullopt;
    return negative ? -value : value;
}

std::optional<double> radixNumber(std::string_view digits, int radix, std::size_t& used) {
    std::uint64_t value = 0;
    used = 0;
    while (used < digits.size()) {
        const int c = static_cast<int>(asciiFold(static_cast<unsigned char>(digits[used])));
        const int digit = c >= '0' && c <= '9' ? c - '0' : (c >= 'a' && c <= 'f' ? c - 'a' + 10 : 99);
        if (digit >= radix)
            break;
        value = value * static_cast<std::uint64_t>(radix) + static_cast<std::uint64_t>(digit);
        if (value > 0xFFFFFFFFull)
            overflow("&" + std::string(radix == 16 ? "H" : "O") + std::string(digits) +
                     " is too large for a Long");
        ++used;
    }
    if (used == 0)
        return std::nullopt;
    if (value <= 0xFFFF)
        return static_cast<double>(static_cast<std::int16_t>(static_cast<std::uint16_t>(value)));
    return static_cast<double>(static_cast<std::int32_t>(static_cast<std::uint32_t>(value)));
}

double finiteResult(double value, std::string_view what) {
    if (std::isnan(value))
        throw DriverError(sqlstate::kInvalidCastValue,
                          "Invalid procedure call or argument: " + std::string(what));
    if (std::isinf(value))
        overflow(std::string(what) + " gives a number too large for a Double");
    return value;
}

void dateOutOfRange(std::string_view what) {
    throw DriverError(sqlstate::kDatetimeOverflow, "Datetime field overflow: " + std::string(what) +
                                                       " gives a date outside the years 100 to 9999");
}

double checkedDate(double days, std::string_view what) {
    // 1/1/100 to 12/31/9999 23:59:59.
    if (!(days > -657435.0 && days < 2958466.0))
        dateOutOfRange(what);
    return days;
}

Value numericOperand(const Value& value) {
    if (value.type != Value::Type::Text)
        return value;
    const auto number = textToDouble(value.bytes);
    if (!number)
        mismatch("'" + value.bytes + "' is not a number");
    return Value::ofFloat64(*number);
}

std::string toText(const Value& value) {
    switch (value.type) {
    case Value::Type::Null:
        return {};
    case Value::Type::Bool:
        return value.boolean ? "True" : "False";
    case Value::Type::Integer:
        return std::to_string(value.integer);
    case Value::Type::Float32:
        return formatDouble(static_cast<double>(value.float32), 7);
    case Value::Type::Float64:
        return formatDouble(value.float64, 15);
    case Value::Type::Money:
        return formatExact(exactFromInteger(value.integer, -4));
    case Value::Type::Decimal:
        return formatExact(exactFromDecimal(value.decimal));
    case Value::Type::DateTime:
        return formatDate(value.float64);
    case Value::Type::ExtendedDateTime: {
        std::string text;
        appendCharacterForm(value, text);
        return text;
    }
    case Value::Type::Text:
    case Value::Type::Binary:
        return value.bytes;
    case Value::Type::Guid: {
        static constexpr int kOrder[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
        std::string text = "{";
        char hex[3];
        for (int i = 0; i < 16; ++i) {
            if (i == 4 || i == 6 || i == 8 || i == 10)
                text += '-';
            std::snprintf(hex, sizeof hex, "%02X", value.guid[static_cast<std::size_t>(kOrder[i])]);
            text += hex;
        }
        return text + "}";
    }
    }
    return {};
}

std::optional<double> toDateDays(const Value& value) {
    switch (value.type) {
    case Value::Type::DateTime:
        return value.float64;
    case Value::Type::Text:
        if (const auto days = parseAccessDate(value.bytes))
            return days;
        if (const auto days = parseOdbcDateTime("ts", value.bytes))
            return days;
        return std::nullopt;
    case Value::Type::Null:
    case Value::Type::Binary:
    case Value::Type::Guid:
        return std::nullopt;
    default:
        return toDouble(value);
    }
}

// Jet's result types:
//  - & joins the text of both sides; a Null side counts as "" and only two
//    Nulls give Null.
//  - + on two texts joins them (Null propagates).
//  - / and ^ always give a Double.
//  - \ and Mod round both sides half to even and give a whole number.
//  - a date with a number gives a date (days); a date minus a date gives a
//    Double number of days.
//  - otherwise the wider of the two sides: whole numbers (Yes/No as -1/0,
//    Byte, Integer, Long) stay whole while the result fits a Long and go on
//    in Double beyond; Currency keeps exactly four decimals; Decimal is
//    exact; Single or Double give Double. Text that reads as a number is
//    that number.
Value arithmetic(ast::BinaryOp op, const Value& a, const Value& b) {
    using Op = ast::BinaryOp;
    if (op == Op::Concat) {
        if (a.isNull() && b.isNull())
            return {};
        std::string left = toText(a);
        const std::string right = toText(b);
        checkValueSize(left.size() + right.size());
        return Value::ofText(std::move(left) + right);
    }
    if (a.isNull() || b.isNull())
        return {};
    if (op == Op::Add && a.type == Value::Type::Text && b.type == Value::Type::Text) {
        checkValueSize(a.bytes.size() + b.bytes.size());
        return Value::ofText(a.bytes + b.bytes);
    }
    const Value x = numericOperand(a);
    const Value y = numericOperand(b);
    if (!isNumberType(x.type) && x.type != Value::Type::DateTime)
        mismatch("arithmetic needs numbers or dates");
    if (!isNumberType(y.type) && y.type != Value::Type::DateTime)
        mismatch("arithmetic needs numbers or dates");
    switch (op) {
    case Op::Divide: {
        const double divisor = toDouble(y);
        if (divisor == 0.0)
            divisionByZero();
        return Value::ofFloat64(finiteResult(toDouble(x) / divisor, "the division"));
    }
    case Op::Power:
        return Value::ofFloat64(finiteResult(std::pow(toDouble(x), toDouble(y)), "^"));
    case Op::IntDivide:
    case Op::Mod: {
        const std::int64_t dividend = wholeOperand(x);
        const std::int64_t divisor = wholeOperand(y);
        if (divisor == 0)
            divisionByZero();
        if (divisor == -1)
            return wholeResult(op == Op::Mod ? 0 : -Int128{dividend});
        return wholeResult(op == Op::Mod ? dividend % divisor : dividend / divisor);
    }
    default:
        break;
    }
    const bool dateX = x.type == Value::Type::DateTime;
    const bool dateY = y.type == Value::Type::DateTime;
    if (dateX || dateY) {
        const double result = op == Op::Add        ? toDouble(x) + toDouble(y)
                              : op == Op::Subtract ? toDouble(x) - toDouble(y)
                                                   : toDouble(x) * toDouble(y);
        if ((op == Op::Subtract && dateX && dateY) || op == Op::Multiply)
            return Value::ofFloat64(finiteResult(result, "the date arithmetic"));
        return Value::ofDateTime(checkedDate(result, "the date arithmetic"));
    }
    const auto isFloat = [](const Value& v) {
        return v.type == Value::Type::Float32 || v.type == Value::Type::Float64;
    };
    if (isFloat(x) || isFloat(y)) {
        const double p = toDouble(x), q = toDouble(y);
        return Value::ofFloat64(finiteResult(op == Op::Add ? p + q : op == Op::Subtract ? p - q : p * q,
                                             op == Op::Multiply ? "the product" : "the sum"));
    }
    if (x.type == Value::Type::Decimal || y.type == Value::Type::Decimal)
        return exactArithmetic(op, x, y);
    if (x.type == Value::Type::Money || y.type == Value::Type::Money)
        return moneyArithmetic(op, x, y);
    const Int128 p = wholeOf(x), q = wholeOf(y);
    return wholeResult(op == Op::Add ? p + q : op == Op::Subtract ? p - q : p * q);
}

namespace {

int numberRank(ColumnKind kind) noexcept {
    switch (kind) {
    case ColumnKind::Bool:
    case ColumnKind::Byte:
    case ColumnKind::Int16:
    case ColumnKind::Int32:
        return 1;
    case ColumnKind::Money:
        return 2;
    case ColumnKind::Numeric:
        return 3;
    case ColumnKind::Float32:
    case ColumnKind::Float64:
        return 4;
    default:
        return 0;
    }
}

bool isTextKind(ColumnKind kind) noexcept {
    return kind == ColumnKind::Text || kind == ColumnKind::Memo;
}

} // namespace

ExprType arithmeticType(ast::BinaryOp op, const ExprType& a, const ExprType& b) {
    using Op = ast::BinaryOp;
    const bool nullable = a.nullable || b.nullable;
    if (op == Op::Concat) {
        const bool memo = a.kind == ColumnKind::Memo || b.kind == ColumnKind::Memo;
        ExprType type = ExprType::of(memo ? ColumnKind::Memo : ColumnKind::Text,
                                     a.nullable && b.nullable);
        return type;
    }
    if (a.kind == ColumnKind::Unsupported || b.kind == ColumnKind::Unsupported)
        return ExprType::of(ColumnKind::Unsupported);
    if (op == Op::Add && isTextKind(a.kind) && isTextKind(b.kind)) {
        const bool memo = a.kind == ColumnKind::Memo || b.kind == ColumnKind::Memo;
        return ExprType::of(memo ? ColumnKind::Memo : ColumnKind::Text, nullable);
    }
    if (op == Op::Divide || op == Op::Power)
        return ExprType::of(ColumnKind::Float64, nullable);
    if (op == Op::IntDivide || op == Op::Mod)
        return ExprType::of(ColumnKind::Int32, nullable);
    const bool dateA = a.kind == ColumnKind::DateTime, dateB = b.kind == ColumnKind::DateTime;
    if (dateA || dateB) {
        if ((op == Op::Subtract && dateA && dateB) || op == Op::Multiply)
            return ExprType::of(ColumnKind::Float64, nullable);
        return ExprType::of(ColumnKind::DateTime, nullable);
    }
    const int rank = std::max(isTextKind(a.kind) ? 4 : numberRank(a.kind),
                              isTextKind(b.kind) ? 4 : numberRank(b.kind));
    switch (rank) {
    case 1:
        return ExprType::of(ColumnKind::Int32, nullable);
    case 2:
        return ExprType::of(ColumnKind::Money, nullable);
    case 3: {
        ExprType type = ExprType::of(ColumnKind::Numeric, nullable);
        type.precision = 28;
        type.scale = std::max(a.scale, b.scale);
        if (op == Op::Multiply)
            type.scale = static_cast<std::uint8_t>(std::min(28, a.scale + b.scale));
        return type;
    }
    case 4:
        return ExprType::of(ColumnKind::Float64, nullable);
    default:
        return ExprType::of(ColumnKind::Unsupported);
    }
}

Value negate(const Value& value) {
    if (value.isNull())
        return {};
    const Value x = numericOperand(value);
    switch (x.type) {
    case Value::Type::Bool:
        return Value::ofInteger(x.boolean ? 1 : 0);
    case Value::Type::Integer:
        return wholeResult(-Int128{x.integer});
    case Value::Type::Money:
        return Value::ofMoney(-x.integer);
    case Value::Type::Decimal: {
        Value result = x;
        result.decimal.negative = !x.decimal.negative;
        return result;
    }
    case Value::Type::Float32:
    case Value::Type::Float64:
        return Value::ofFloat64(-toDouble(x));
    case Value::Type::DateTime:
        return Value::ofDateTime(-x.float64);
    default:
        mismatch("only numbers can be negated");
    }
}

// Text against a number is compared as a number, text against a date as a
// date, when the text reads as one; otherwise the types do not match.
int compareForSql(const Value& a, const Value& b) {
    const bool textA = a.type == Value::Type::Text, textB = b.type == Value::Type::Text;
    if (textA != textB) {
        const Value& text = textA ? a : b;
        const Value& other = textA ? b : a;
        Value converted;
        if (other.type == Value::Type::DateTime) {
            const auto days = toDateDays(text);
            if (!days)
                mismatch("'" + text.bytes + "' is not a date");
            converted = Value::ofDateTime(*days);
        } else if (isNumberType(other.type)) {
            converted = numericOperand(text);
        } else {
            mismatch("text cannot be compared with this value");
        }
        return textA ? compareForSql(converted, b) : compareForSql(a, converted);
    }
    const int order = compareValues(a, b);
    if (order == kIncomparable) {
        if (a.type == Value::Type::Binary && b.type == Value::Type::Binary)
            return a.bytes < b.bytes ? -1 : (a.bytes > b.bytes ? 1 : 0);
        mismatch("the values cannot be compared");
    }
    return order;
}

int truthOfValue(const Value& value) {
    if (value.isNull())
        return -1;
    if (value.type == Value::Type::Bool)
        return value.boolean ? 1 : 0;
    if (value.type == Value::Type::Text) {
        if (equalText(value.bytes, "True"))
            return 1;
        if (equalText(value.bytes, "False"))
            return 0;
    }
    return toDouble(numericOperand(value)) != 0.0 ? 1 : 0;
}

double roundHalfEven(double value, int decimals) noexcept {
    const double scale = std::pow(10.0, decimals);
    const double scaled = value * scale;
    double rounded = std::nearbyint(scaled); // the default mode rounds half to even
    // Guard against a scaled value just off a half because of binary fractions.
    const double floorPart = std::floor(scaled);
    const double fraction = scaled - floorPart;
    if (std::fabs(fraction - 0.5) < 1e-9 * std::max(1.0, std::fabs(scaled)))
        rounded = std::fmod(floorPart, 2.0) == 0.0 ? floorPart : floorPart + 1.0;
    return rounded / scale;
}

Value convertTo(const Value& value, ColumnKind kind) {
    if (value.isNull())
        return {};
    const auto whole = [&](std::int64_t low, std::int64_t high) {
        const Value number = numericOperand(value);
        if (number.type == Value::Type::Bool || number.type == Value::Type::Integer) {
            const std::int64_t n = wholeOf(number);
            if (n < low || n > high)
                overflow(toText(value) + " is out of range");
            return Value::ofInteger(n);
        }
        const double rounded = roundHalfEven(toDouble(number));
        if (!(rounded >= static_cast<double>(low) && rounded <= static_cast<double>(high)))
            overflow(toText(value) + " is out of range");
        return Value::ofInteger(static_cast<std::int64_t>(rounded));
    };
    switch (kind) {
    case ColumnKind::Bool:
        return Value::ofBool(truthOfValue(value) == 1);
    case ColumnKind::Byte:
        return whole(0, 255);
    case ColumnKind::Int16:
        return whole(-32768, 32767);
    case ColumnKind::Int32:
        return whole(std::numeric_limits<std::int32_t>::min(),
                     std::numeric_limits<std::int32_t>::max());
    case ColumnKind::Money: {
        const Value number = numericOperand(value);
        if (number.type == Value::Type::Money)
            return number;
        if (number.type == Value::Type::Integer || number.type == Value::Type::Bool)
            return Value::ofMoney(wholeOf(number) * 10000);
        const double units = roundHalfEven(toDouble(number) * 10000.0);
        if (!(std::fabs(units) < 9.2e18))
            overflow(toText(value) + " does not fit a Currency");
        return Value::ofMoney(static_cast<std::int64_t>(units));
    }
    case ColumnKind::Float32: {
        const double number = toDouble(numericOperand(value));
        if (std::fabs(number) > static_cast<double>(std::numeric_limits<float>::max()))
            overflow(toText(value) + " does not fit a Single");
        return Value::ofFloat32(static_cast<float>(number));
    }
    case ColumnKind::Float64:
        return Value::ofFloat64(toDouble(numericOperand(value)));
    case ColumnKind::Numeric: {
        if (value.type == Value::Type::Text) {
            // Text is read digit by digit: CDec keeps all 28 of them.
            std::string_view text = value.bytes;
            while (!text.empty() && text.front() == ' ')
                text.remove_prefix(1);
            while (!text.empty() && text.back() == ' ')
                text.remove_suffix(1);
            const bool negative = !text.empty() && text.front() == '-';
            if (!text.empty() && (text.front() == '-' || text.front() == '+'))
                text.remove_prefix(1);
            auto exact = parseExactNumber(text);
            if (!exact)
                mismatch("'" + value.bytes + "' is not a number");
            exact->negative = negative && !exact->isZero();
            return decimalResult(*exact);
        }
        const Value number = numericOperand(value);
        if (number.type == Value::Type::Decimal)
            return number;
        if (number.type != Value::Type::Float32 && number.type != Value::Type::Float64)
            return exactArithmetic(ast::BinaryOp::Add, number, Value::ofInteger(0));
        const auto exact = parseExactNumber(formatDouble(std::fabs(toDouble(number)), 15));
        if (!exact)
            overflow(toText(value) + " does not fit a Decimal");
        ExactNumber n = *exact;
        n.negative = toDouble(number) < 0;
        return decimalResult(n);
    }
    case ColumnKind::DateTime: {
        const auto days = toDateDays(value);
        if (!days)
            mismatch("'" + toText(value) + "' is not a date");
        return Value::ofDateTime(checkedDate(*days, "CDate"));
    }
    case ColumnKind::Text:
    case ColumnKind::Memo:
        return value.type == Value::Type::Text ? value : Value::ofText(toText(value));
    default:
        return value;
    }
}

CivilTime civilOf(double accessDays) noexcept {
    CivilTime t;
    double whole = std::trunc(accessDays);
    auto seconds = static_cast<std::int64_t>(std::llround(std::fabs(accessDays - whole) * 86400.0));
    if (seconds >= 86400) {
        seconds -= 86400;
        whole += accessDays < 0 ? -1 : 1;
    }
    const auto days = static_cast<std::int64_t>(whole) + kUnixDaysOfAccessEpoch;
    const CivilDate date = civilFromDays(days);
    t.year = static_cast<int>(date.year);
    t.month = date.month;
    t.day = date.day;
    t.hour = static_cast<int>(seconds / 3600);
    t.minute = static_cast<int>(seconds / 60 % 60);
    t.second = static_cast<int>(seconds % 60);
    // 1970-01-01 was a Thursday (5 with Sunday as 1).
    t.weekday = static_cast<int>(((days % 7) + 7 + 4) % 7) + 1;
    return t;
}

// DateSerial's arithmetic: months beyond 12 run into the next years, day 0
// is the last day of the month before, and so on.
std::optional<double> daysOf(int year, int month, int day, int hour, int minute, int second) {
    std::int64_t y = year;
    std::int64_t m = month - 1;
    y += m >= 0 ? m / 12 : (m - 11) / 12;
    m = ((m % 12) + 12) % 12;
    if (y < 100 || y > 9999)
        return std::nullopt;
    const std::int64_t days = daysFromCivil(y, static_cast<int>(m + 1), 1) + (day - 1) -
                              kUnixDaysOfAccessEpoch;
    if (days < -657434 || days > 2958465)
        return std::nullopt; // beyond 1/1/100 to 12/31/9999
    const double time = (hour * 3600.0 + minute * 60.0 + second) / 86400.0;
    const double whole = static_cast<double>(days) + std::floor(time);
    const double fraction = time - std::floor(time);
    return whole >= 0 ? whole + fraction : whole - fraction;
}

CalendarRules calendarRules(std::int64_t firstDayOfWeek, std::int64_t firstWeekOfYear,
                            std::string_view function) {
    if (firstDayOfWeek < 0 || firstDayOfWeek > 7)
        throw DriverError(sqlstate::kInvalidCastValue,
                          "Invalid procedure call or argument: " + std::string(function) +
                              " needs a first day of the week from 0 to 7, not " +
                              std::to_string(firstDayOfWeek));
    if (firstWeekOfYear < 0 || firstWeekOfYear > 3)
        throw DriverError(sqlstate::kInvalidCastValue,
                          "Invalid procedure call or argument: " + std::string(function) +
                              " needs a first week of the year from 0 to 3, not " +
                              std::to_string(firstWeekOfYear));
    return CalendarRules{firstDayOfWeek == 0 ? 1 : static_cast<int>(firstDayOfWeek),
                         firstWeekOfYear == 0 ? 1 : static_cast<int>(firstWeekOfYear)};
}

int weekdayOf(double accessDays, int firstDayOfWeek) noexcept {
    return (civilOf(accessDays).weekday - firstDayOfWeek + 7) % 7 + 1;
}

namespace {

// The whole day number of a date, on a straight line (day zero is 1899-12-30).
std::int64_t dayNumber(const CivilTime& t) noexcept {
    return daysFromCivil(t.year, t.month, t.day) - kUnixDaysOfAccessEpoch;
}

// Sunday-based weekday (1..7) of a day number: day zero was a Saturday.
int weekdayOfNumber(std::int64_t day) noexcept {
    return static_cast<int>(((day + 6) % 7 + 7) % 7) + 1;
}

std::int64_t firstWeekStart(int year, const CalendarRules& rules) noexcept {
    CivilTime january;
    january.year = year;
    january.month = 1;
    january.day = 1;
    const std::int64_t first = dayNumber(january);
    const std::int64_t weekStart = first - (weekdayOfNumber(first) - rules.firstDayOfWeek + 7) % 7;
    switch (rules.firstWeekOfYear) {
    case 2: // four days of the new year
        return first - weekStart <= 3 ? weekStart : weekStart + 7;
    case 3: // a full week
        return first == weekStart ? weekStart : weekStart + 7;
    default:
        return weekStart;
    }
}

} // namespace

int weekOfYear(double accessDays, const CalendarRules& rules) noexcept {
    const CivilTime t = civilOf(accessDays);
    const std::int64_t day = dayNumber(t);
    std::int64_t start = firstWeekStart(t.year, rules);
    if (day < start)
        start = firstWeekStart(t.year - 1, rules);
    return static_cast<int>((day - start) / 7) + 1;
}

} // namespace kelvara::driver::sql
