// The Access functions of queries: the registry the binder reads, and the
// functions that choose, test, convert and compute numbers. Each follows
// what the function does in Access; a Null argument gives Null unless the
// function says otherwise (Nz, IsNull, IIf, Switch, Choose, & do not
// propagate it). Text, date and financial functions live beside this file.

#include "driver/sql/jet/functions.hpp"

#include "driver/core/error.hpp"
#include "driver/core/sqlstate.hpp"
#include "driver/core/text.hpp"
#include "driver/sql/jet/format.hpp"
#include "driver/sql/jet/function_support.hpp"
#include "driver/sql/jet/jet_values.hpp"

#include <array>
#include <cmath>

namespace kelvara::driver::sql {
namespace functions {

void invalidArgument(const std::string& what) {
    throw DriverError(sqlstate::kInvalidCastValue, "Invalid procedure call or argument: " + what);
}

std::int64_t wholeArgument(const Value& v) {
    return convertTo(v, ColumnKind::Int32).integer;
}

std::int64_t integerArgument(const Value& v, std::string_view function) {
    const Value number = numericOperand(v);
    const double rounded = roundHalfEven(toDouble(number));
    if (!(rounded >= -32768.0 && rounded <= 32767.0))
        throw DriverError(sqlstate::kNumericOutOfRange,
                          "Overflow: " + std::string(function) + " needs Integer arguments, from "
                          "-32768 to 32767, not " + toText(v));
    return static_cast<std::int64_t>(rounded);
}

double numberArgument(const Value& v) {
    return toDouble(numericOperand(v));
}

double dateArgument(const Value& v) {
    const auto days = toDateDays(v);
    if (!days)
        throw DriverError(sqlstate::kInvalidCastValue,
                          "Data type mismatch: '" + toText(v) + "' is not a date");
    return checkedDate(*days, "the date argument");
}

bool binaryCompare(const Args& a, std::size_t index, std::string_view function) {
    if (!given(a, index))
        return false;
    const std::int64_t compare = wholeArgument(a[index]);
    if (compare < 0 || compare > 2)
        invalidArgument(std::string(function) + " needs a compare of 0 (binary), 1 (text) or 2 "
                        "(database), not " + std::to_string(compare));
    return compare == 0;
}

} // namespace functions

namespace {

using namespace functions;

// --- result types -------------------------------------------------------

ExprType firstArgumentType(const Types& args) {
    return args.empty() ? ExprType::of(ColumnKind::Unsupported) : args.front();
}

// The type of a value chosen among several (IIf, Switch, Choose, Nz): their
// common type, or Variant when they differ.
ExprType commonType(const Types& candidates) {
    std::optional<ExprType> common;
    for (const ExprType& type : candidates) {
        if (type.kind == ColumnKind::Unsupported)
            continue; // a Null branch does not change the type
        if (!common) {
            common = type;
        } else if (common->kind != type.kind) {
            const bool texts = (common->kind == ColumnKind::Text || common->kind == ColumnKind::Memo) &&
                               (type.kind == ColumnKind::Text || type.kind == ColumnKind::Memo);
            if (!texts)
                return ExprType::of(ColumnKind::Unsupported);
            common = ExprType::of(ColumnKind::Memo);
        } else {
            common->maxLength = std::max(common->maxLength, type.maxLength);
        }
    }
    return common ? *common : ExprType::of(ColumnKind::Unsupported);
}

ExprType iifType(const Types& args) {
    return commonType({args[1], args[2]});
}

ExprType switchType(const Types& args) {
    Types values;
    for (std::size_t i = 1; i < args.size(); i += 2)
        values.push_back(args[i]);
    return commonType(values);
}

ExprType chooseType(const Types& args) {
    return commonType(Types(args.begin() + 1, args.end()));
}

ExprType nzType(const Types& args) {
    if (args.size() == 1)
        return args[0];
    return commonType(args);
}

// Int, Fix, Abs keep a number's type (Yes/No becomes Integer).
ExprType numberKeepingType(const Types& args) {
    ExprType type = args.front();
    if (type.kind == ColumnKind::Bool || type.kind == ColumnKind::Byte)
        type = ExprType::of(ColumnKind::Int16);
    else if (type.kind == ColumnKind::Text || type.kind == ColumnKind::Memo ||
             type.kind == ColumnKind::DateTime)
        type = ExprType::of(ColumnKind::Float64);
    return type;
}

Value fnIsNull(const Args& a) { return Value::ofBool(a[0].isNull()); }

// IsNumeric: a number, or text that reads as one ("1,025", "&H1A").
Value fnIsNumeric(const Args& a) {
    if (a[0].type != Value::Type::Text)
        return Value::ofBool(isNumberType(a[0].type));
    try {
        return Value::ofBool(textToDouble(a[0].bytes).has_value());
    } catch (const DriverError&) {
        return Value::ofBool(false); // beyond a Double
    }
}

Value fnIsDate(const Args& a) {
    if (a[0].type == Value::Type::DateTime)
        return Value::ofBool(true);
    return Value::ofBool(a[0].type == Value::Type::Text && toDateDays(a[0]).has_value());
}

// The conversion functions: their errors name them ("CCur: Overflow...").
template <ColumnKind Kind> Value convertFunction(const Args& a) {
    try {
        return convertTo(a[0], Kind);
    } catch (const DriverError& error) {
        static constexpr std::array<std::pair<ColumnKind, std::string_view>, 9> kNames{{
            {ColumnKind::Bool, "CBool"},
            {ColumnKind::Byte, "CByte"},
            {ColumnKind::Int16, "CInt"},
            {ColumnKind::Int32, "CLng"},
            {ColumnKind::Float32, "CSng"},
            {ColumnKind::Float64, "CDbl"},
            {ColumnKind::Money, "CCur"},
            {ColumnKind::Numeric, "CDec"},
            {ColumnKind::DateTime, "CDate"},
        }};
        std::string_view name;
        for (const auto& [kind, function] : kNames) {
            if (kind == Kind)
                name = function;
        }
        throw DriverError(error.state(), std::string(name) + ": " + error.what(), error.nativeCode());
    }
}

Value fnCVar(const Args& a) { return a[0]; }

Value fnCStr(const Args& a) { return Value::ofText(toText(a[0])); }

// Val reads the number at the start of a text and stops at the first
// character that cannot continue it; blanks, tabs and line feeds are
// skipped anywhere. Val("12 3ab") is 123, Val("&H1F") 31, Val("1 e-2") 0.01.
// A number beyond a Double is an overflow.
Value fnVal(const Args& a) {
    std::string text;
    for (char c : toText(a[0])) {
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
            text += c;
    }
    if (text.size() > 1 && text[0] == '&') {
        const char radix = static_cast<char>(asciiFold(static_cast<unsigned char>(text[1])));
        if (radix == 'h' || radix == 'o') {
            std::size_t used = 0;
            const auto number = radixNumber(std::string_view(text).substr(2), radix == 'h' ? 16 : 8, used);
            return Value::ofFloat64(number ? *number : 0.0);
        }
    }
    std::string digits;
    bool seenPoint = false, seenExponent = false;
    for (char c : text) {
        if ((c == '-' || c == '+') && (digits.empty() || digits.back() == 'E')) {
            digits += c;
        } else if (c >= '0' && c <= '9') {
            digits += c;
        } else if (c == '.' && !seenPoint && !seenExponent) {
            seenPoint = true;
            digits += c;
        } else if ((c == 'e' || c == 'E' || c == 'd' || c == 'D') && !seenExponent &&
                   digits.find_first_of("0123456789") != std::string::npos) {
            seenExponent = true;
            digits += 'E';
        } else {
            break;
        }
    }
    while (!digits.empty() && (digits.back() == 'E' || digits.back() == '-' || digits.back() == '+'))
        digits.pop_back();
    const auto number = digits == "." ? std::optional<double>(0.0) : textToDouble(digits);
    return Value::ofFloat64(number ? *number : 0.0);
}

// Str writes a leading blank where a positive number's sign would be; Str$
// refuses Null.
Value fnStrText(const Args& a) {
    if (a[0].isNull())
        throw DriverError(sqlstate::kInvalidCastValue, "Invalid use of Null: Str$ returns text");
    const std::string text = toText(a[0]);
    const bool number = isNumberType(a[0].type);
    return Value::ofText(number && !text.empty() && text.front() != '-' ? " " + text : text);
}

Value fnStr(const Args& a) {
    const std::string text = toText(a[0]);
    const bool number = isNumberType(a[0].type);
    return Value::ofText(number && !text.empty() && text.front() != '-' ? " " + text : text);
}

// Hex and Oct write a whole number's digits; a negative Integer (-32768 to
// -1) as its 16 bits, another negative number as its 32.
template <int Radix> Value fnRadix(const Args& a) {
    const std::int64_t n = convertTo(a[0], ColumnKind::Int32).integer;
    auto bits = static_cast<std::uint32_t>(n);
    if (n >= -32768 && n < 0)
        bits &= 0xFFFF;
    std::string text;
    do {
        text.insert(text.begin(), "0123456789ABCDEF"[bits % Radix]);
        bits /= Radix;
    } while (bits != 0);
    return Value::ofText(std::move(text));
}

// VarType and TypeName: the type of a value as VBA names it. The binder
// passes each argument's declared kind after the arguments, which tells an
// Integer from a Long or a Byte.
struct TypeInfo {
    int varType;
    std::string_view name;
};

TypeInfo typeInfoOf(const Args& a) {
    const Value& v = a[0];
    const auto kind = a.size() > 1 ? static_cast<ColumnKind>(a[1].integer) : ColumnKind::Unsupported;
    switch (v.type) {
    case Value::Type::Null:
        return {1, "Null"};
    case Value::Type::Bool:
        return {11, "Boolean"};
    case Value::Type::Integer:
        if (kind == ColumnKind::Byte)
            return {17, "Byte"};
        if (kind == ColumnKind::Int16)
            return {2, "Integer"};
        if (kind == ColumnKind::Int64)
            return {20, "LongLong"};
        return {3, "Long"};
    case Value::Type::Float32:
        return {4, "Single"};
    case Value::Type::Float64:
        return {5, "Double"};
    case Value::Type::Money:
        return {6, "Currency"};
    case Value::Type::Decimal:
        return {14, "Decimal"};
    case Value::Type::DateTime:
    case Value::Type::ExtendedDateTime:
        return {7, "Date"};
    case Value::Type::Text:
    case Value::Type::Guid:
        return {8, "String"};
    case Value::Type::Binary:
        return {8209, "Byte()"};
    }
    return {12, "Variant"};
}

Value fnVarType(const Args& a) { return Value::ofInteger(typeInfoOf(a).varType); }
Value fnTypeName(const Args& a) { return Value::ofText(std::string(typeInfoOf(a).name)); }

// Format without a pattern gives Null for Null; Format$ gives text always.
Value fnFormatText(const Args& a) {
    const std::string pattern = given(a, 1) ? toText(a[1]) : std::string();
    const CalendarRules rules = calendarRules(given(a, 2) ? wholeArgument(a[2]) : 1,
                                              given(a, 3) ? wholeArgument(a[3]) : 1, "Format");
    return Value::ofText(formatValue(a[0], pattern, rules).value_or(std::string()));
}

// Int rounds down, Fix towards zero; both keep the number's type.
Value wholePart(const Value& v, bool towardsZero) {
    const Value x = numericOperand(v);
    switch (x.type) {
    case Value::Type::Bool:
        return Value::ofInteger(x.boolean ? -1 : 0);
    case Value::Type::Integer:
        return x;
    case Value::Type::Money: {
        std::int64_t units = x.integer / 10000;
        if (!towardsZero && x.integer % 10000 < 0)
            --units;
        return Value::ofMoney(units * 10000);
    }
    case Value::Type::Decimal: {
        ExactNumber n = exactFromDecimal(x.decimal);
        bool dropped = false;
        for (; n.exponent < 0; ++n.exponent) {
            dropped = dropped || n.magnitude % 10 != 0;
            n.magnitude /= 10;
        }
        if (!towardsZero && n.negative && dropped)
            ++n.magnitude;
        return decimalValue(n);
    }
    default: {
        const double d = toDouble(x);
        return Value::ofFloat64(towardsZero ? std::trunc(d) : std::floor(d));
    }
    }
}

Value fnInt(const Args& a) { return wholePart(a[0], false); }
Value fnFix(const Args& a) { return wholePart(a[0], true); }

Value fnAbs(const Args& a) {
    const Value x = numericOperand(a[0]);
    const int sign = compareForSql(x, Value::ofInteger(0));
    return sign < 0 ? negate(x) : (x.type == Value::Type::Bool ? Value::ofInteger(0) : x);
}

Value fnSgn(const Args& a) {
    return Value::ofInteger(compareForSql(numericOperand(a[0]), Value::ofInteger(0)));
}

struct MathFunction {
    std::string_view name;
    double (*apply)(double);
};

template <const MathFunction& M> Value mathFunction(const Args& a) {
    return Value::ofFloat64(finiteResult(M.apply(toDouble(numericOperand(a[0]))), M.name));
}

double checkedSqrt(double x) {
    if (x < 0)
        invalidArgument("Sqr of a negative number");
    return std::sqrt(x);
}

double checkedLog(double x) {
    if (x <= 0)
        invalidArgument("Log of a number that is not positive");
    return std::log(x);
}

double sqrtOf(double x) { return checkedSqrt(x); }
double logOf(double x) { return checkedLog(x); }
double expOf(double x) { return std::exp(x); }
double sinOf(double x) { return std::sin(x); }
double cosOf(double x) { return std::cos(x); }
double tanOf(double x) { return std::tan(x); }
double atnOf(double x) { return std::atan(x); }
double floorOf(double x) { return std::floor(x); }
double ceilingOf(double x) { return std::ceil(x); }

constexpr MathFunction kSqr{"Sqr", sqrtOf}, kExp{"Exp", expOf}, kLog{"Log", logOf},
    kSin{"Sin", sinOf}, kCos{"Cos", cosOf}, kTan{"Tan", tanOf}, kAtn{"Atn", atnOf},
    kFloor{"Floor", floorOf}, kCeiling{"Ceiling", ceilingOf};

Value fnPower(const Args& a) { return arithmetic(BinaryOp::Power, a[0], a[1]); }
Value fnMod(const Args& a) { return arithmetic(BinaryOp::Mod, a[0], a[1]); }

// Round(x[, decimals]) rounds half to even: Round(2.5) is 2, Round(3.5) 4.
// Currency and Decimal round exactly.
Value fnRound(const Args& a) {
    const std::int64_t decimals = a.size() > 1 && !a[1].isNull() ? wholeArgument(a[1]) : 0;
    if (decimals < 0 || decimals > 28)
        invalidArgument("Round needs 0 to 28 decimals");
    const Value x = numericOperand(a[0]);
    if (x.type == Value::Type::Integer || x.type == Value::Type::Bool)
        return x.type == Value::Type::Bool ? Value::ofInteger(x.boolean ? -1 : 0) : x;
    if (x.type == Value::Type::Money && decimals < 4) {
        std::int64_t step = 1;
        for (std::int64_t i = decimals; i < 4; ++i)
            step *= 10;
        std::int64_t quotient = x.integer / step;
        const std::int64_t rest = x.integer % step;
        const std::int64_t twice = (rest < 0 ? -rest : rest) * 2;
        if (twice > step || (twice == step && (quotient & 1)))
            quotient += x.integer < 0 ? -1 : 1;
        return Value::ofMoney(quotient * step);
    }
    if (x.type == Value::Type::Money)
        return x;
    if (x.type == Value::Type::Decimal) {
        ExactNumber n = exactFromDecimal(x.decimal);
        if (n.exponent < -decimals) {
            UInt128 step = 1;
            for (int i = n.exponent; i < -decimals; ++i)
                step *= 10;
            const UInt128 rest = n.magnitude % step;
            n.magnitude /= step;
            n.exponent = static_cast<int>(-decimals);
            if (rest * 2 > step || (rest * 2 == step && (n.magnitude & 1)))
                ++n.magnitude;
        }
        return decimalValue(n);
    }
    return Value::ofFloat64(roundHalfEven(toDouble(x), static_cast<int>(decimals)));
}

// Nz's lone argument: 0 stands in for a Null number... Access gives an empty
// Variant, which a query shows as an empty text; the driver gives "".
Value fnIfNull(const Args& a) {
    return a[0].isNull() ? a[1] : a[0];
}

const auto kFunctions = std::to_array<Function>({
    // Choosing and testing
    {"Nz", 1, 2, FunctionForm::Nz, nzType, nullptr},
    {"IfNull", 2, 2, FunctionForm::Nz, nzType, fnIfNull},
    {"IIf", 3, 3, FunctionForm::IIf, iifType, nullptr},
    {"Switch", 2, kAny, FunctionForm::Switch, switchType, nullptr},
    {"Choose", 2, kAny, FunctionForm::Choose, chooseType, nullptr},
    {"IsNull", 1, 1, FunctionForm::Plain, fixedType<K::Bool>, fnIsNull, true},
    {"IsNumeric", 1, 1, FunctionForm::Plain, fixedType<K::Bool>, fnIsNumeric, true},
    {"IsDate", 1, 1, FunctionForm::Plain, fixedType<K::Bool>, fnIsDate, true},
    {"VarType", 1, 1, FunctionForm::Plain, fixedType<K::Int16>, fnVarType, true, true},
    {"TypeName", 1, 1, FunctionForm::Plain, fixedType<K::Text>, fnTypeName, true, true},
    // Conversions
    {"CBool", 1, 1, FunctionForm::Plain, fixedType<K::Bool>, convertFunction<K::Bool>},
    {"CByte", 1, 1, FunctionForm::Plain, fixedType<K::Byte>, convertFunction<K::Byte>},
    {"CInt", 1, 1, FunctionForm::Plain, fixedType<K::Int16>, convertFunction<K::Int16>},
    {"CLng", 1, 1, FunctionForm::Plain, fixedType<K::Int32>, convertFunction<K::Int32>},
    {"CSng", 1, 1, FunctionForm::Plain, fixedType<K::Float32>, convertFunction<K::Float32>},
    {"CDbl", 1, 1, FunctionForm::Plain, fixedType<K::Float64>, convertFunction<K::Float64>},
    {"CCur", 1, 1, FunctionForm::Plain, fixedType<K::Money>, convertFunction<K::Money>},
    {"CDec", 1, 1, FunctionForm::Plain, fixedType<K::Numeric>, convertFunction<K::Numeric>},
    {"CStr", 1, 1, FunctionForm::Plain, fixedType<K::Text>, fnCStr},
    {"CDate", 1, 1, FunctionForm::Plain, fixedType<K::DateTime>, convertFunction<K::DateTime>},
    {"CVDate", 1, 1, FunctionForm::Plain, fixedType<K::DateTime>, convertFunction<K::DateTime>},
    {"CVar", 1, 1, FunctionForm::Plain, firstArgumentType, fnCVar, true},
    {"Val", 1, 1, FunctionForm::Plain, fixedType<K::Float64>, fnVal},
    {"Str", 1, 1, FunctionForm::Plain, fixedType<K::Text>, fnStr},
    {"Str$", 1, 1, FunctionForm::Plain, fixedType<K::Text>, fnStrText, true},
    {"Hex", 1, 1, FunctionForm::Plain, fixedType<K::Text>, fnRadix<16>},
    {"Oct", 1, 1, FunctionForm::Plain, fixedType<K::Text>, fnRadix<8>},
    {"Format$", 1, 4, FunctionForm::Plain, fixedType<K::Text>, fnFormatText, true},
    // Numbers
    {"Int", 1, 1, FunctionForm::Plain, numberKeepingType, fnInt},
    {"Fix", 1, 1, FunctionForm::Plain, numberKeepingType, fnFix},
    {"Abs", 1, 1, FunctionForm::Plain, numberKeepingType, fnAbs},
    {"Sgn", 1, 1, FunctionForm::Plain, fixedType<K::Int16>, fnSgn},
    {"Sign", 1, 1, FunctionForm::Plain, fixedType<K::Int16>, fnSgn},
    {"Sqr", 1, 1, FunctionForm::Plain, fixedType<K::Float64>, mathFunction<kSqr>},
    {"Sqrt", 1, 1, FunctionForm::Plain, fixedType<K::Float64>, mathFunction<kSqr>},
    {"Exp", 1, 1, FunctionForm::Plain, fixedType<K::Float64>, mathFunction<kExp>},
    {"Log", 1, 1, FunctionForm::Plain, fixedType<K::Float64>, mathFunction<kLog>},
    {"Sin", 1, 1, FunctionForm::Plain, fixedType<K::Float64>, mathFunction<kSin>},
    {"Cos", 1, 1, FunctionForm::Plain, fixedType<K::Float64>, mathFunction<kCos>},
    {"Tan", 1, 1, FunctionForm::Plain, fixedType<K::Float64>, mathFunction<kTan>},
    {"Atn", 1, 1, FunctionForm::Plain, fixedType<K::Float64>, mathFunction<kAtn>},
    {"Atan", 1, 1, FunctionForm::Plain, fixedType<K::Float64>, mathFunction<kAtn>},
    {"Floor", 1, 1, FunctionForm::Plain, fixedType<K::Float64>, mathFunction<kFloor>},
    {"Ceiling", 1, 1, FunctionForm::Plain, fixedType<K::Float64>, mathFunction<kCeiling>},
    {"Power", 2, 2, FunctionForm::Plain, fixedType<K::Float64>, fnPower},
    {"Mod", 2, 2, FunctionForm::Plain, fixedType<K::Int32>, fnMod},
    {"Round", 1, 2, FunctionForm::Plain, numberKeepingType, fnRound},
});

const Function* findIn(std::span<const Function> table, std::string_view name) {
    for (const Function& function : table) {
        if (equalText(function.name, name))
            return &function;
    }
    return nullptr;
}

const Function* findExactly(std::string_view name) {
    for (const auto table : {std::span<const Function>(kFunctions), textFunctions(), dateFunctions(),
                             financialFunctions()}) {
        if (const Function* function = findIn(table, name))
            return function;
    }
    return nullptr;
}

} // namespace

const Function* findFunction(std::string_view name) {
    if (const Function* function = findExactly(name))
        return function; // Left$, Str$ and the other text-only forms among them
    if (!name.empty() && name.back() == '$')
        name.remove_suffix(1);
    if (const Function* function = findExactly(name))
        return function;
    if (equalText(name, "UPPER"))
        return findFunction("UCase");
    if (equalText(name, "LOWER"))
        return findFunction("LCase");
    return nullptr;
}

std::optional<AggregateKind> findAggregate(std::string_view name) {
    static constexpr std::array<std::pair<std::string_view, AggregateKind>, 11> kAggregates{{
        {"Count", AggregateKind::Count},
        {"Sum", AggregateKind::Sum},
        {"Avg", AggregateKind::Avg},
        {"Min", AggregateKind::Min},
        {"Max", AggregateKind::Max},
        {"First", AggregateKind::First},
        {"Last", AggregateKind::Last},
        {"StDev", AggregateKind::StDev},
        {"StDevP", AggregateKind::StDevP},
        {"Var", AggregateKind::Var},
        {"VarP", AggregateKind::VarP},
    }};
    for (const auto& [text, kind] : kAggregates) {
        if (equalText(text, name))
            return kind;
    }
    return std::nullopt;
}

// Count gives a Long; Avg, StDev and Var a Double; Sum a Long over whole
// numbers, Currency over Currency, Decimal over Decimal and a Double
// otherwise; Min, Max, First and Last the type of their argument. All but
// Count are Null over no rows.
ExprType aggregateType(AggregateKind kind, const ExprType& argument) {
    switch (kind) {
    case AggregateKind::CountRows:
    case AggregateKind::Count:
        return ExprType::of(ColumnKind::Int32, false);
    case AggregateKind::Sum:
        switch (argument.kind) {
        case ColumnKind::Bool:
        case ColumnKind::Byte:
        case ColumnKind::Int16:
        case ColumnKind::Int32:
            return ExprType::of(ColumnKind::Int32);
        case ColumnKind::Money:
            return ExprType::of(ColumnKind::Money);
        case ColumnKind::Numeric: {
            ExprType type = argument;
            type.precision = 28;
            type.nullable = true;
            return type;
        }
        default:
            return ExprType::of(ColumnKind::Float64);
        }
    case AggregateKind::Min:
    case AggregateKind::Max:
    case AggregateKind::First:
    case AggregateKind::Last: {
        ExprType type = argument;
        type.nullable = true;
        return type;
    }
    default:
        return ExprType::of(ColumnKind::Float64);
    }
}

std::string_view aggregateName(AggregateKind kind) {
    switch (kind) {
    case AggregateKind::CountRows:
    case AggregateKind::Count:
        return "Count";
    case AggregateKind::Sum:
        return "Sum";
    case AggregateKind::Avg:
        return "Avg";
    case AggregateKind::Min:
        return "Min";
    case AggregateKind::Max:
        return "Max";
    case AggregateKind::First:
        return "First";
    case AggregateKind::Last:
        return "Last";
    case AggregateKind::StDev:
        return "StDev";
    case AggregateKind::StDevP:
        return "StDevP";
    case AggregateKind::Var:
        return "Var";
    case AggregateKind::VarP:
        return "VarP";
    }
    return "";
}

} // namespace kelvara::driver::sql
