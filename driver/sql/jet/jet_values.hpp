#pragma once

// Jet's rules for values in expressions: conversions between types,
// arithmetic, comparison across types, and the calendar. Every rule is
// written down where it is implemented (jet_values.cpp).

#include "driver/core/value.hpp"
#include "driver/sql/jet/expr_type.hpp"
#include "driver/sql/jet/exact_number.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kelvara::driver::sql {

bool isNumberType(Value::Type type) noexcept; // Bool counts: Yes is -1

// Numbers, Yes/No and dates as a double (a date as its stored days).
double toDouble(const Value& value);

// Text that reads as a number: blanks around it, a sign, digits with
// thousands separators, an optional fraction and exponent; or &H1A, &O17.
// Empty otherwise; throws DriverError 22003 for a number beyond a Double.
std::optional<double> textToDouble(std::string_view text);

// The whole number of the hexadecimal (16) or octal (8) digits at the start
// of `digits`, as VBA's &H and &O read it (an Integer up to &HFFFF, a Long
// beyond); `used` counts the digits read. Empty when there is none.
std::optional<double> radixNumber(std::string_view digits, int radix, std::size_t& used);

// A Double result as it may leave a function: throws DriverError 22003
// naming `what` for an infinite one, 22018 for one that is not a number.
double finiteResult(double value, std::string_view what);

// Days of a date result: throws DriverError 22008 naming `what` outside
// the years 100 to 9999.
double checkedDate(double days, std::string_view what);
[[noreturn]] void dateOutOfRange(std::string_view what);

// The number or date a value stands for in arithmetic and comparison: text
// is read as a number (Jet converts "12" + 1 to 13). Throws DriverError
// 22018 (Data type mismatch) when it cannot be.
Value numericOperand(const Value& value);

// CStr: how Access writes a value as text. Numbers with up to 15
// significant digits (7 for Single), Yes/No as "True"/"False", dates as
// the general date of the United States ("7/4/1996", "7/4/1996 1:05:00 PM",
// "1:05:00 PM" for a time alone).
std::string toText(const Value& value);

// CDate: a date, a number of days, or text in one of the date forms of
// #...# literals. Empty when the value is not a date.
std::optional<double> toDateDays(const Value& value);

// Binary arithmetic (+ - * / \ Mod ^ &) with Jet's result types; see
// arithmeticType. Throws DriverError 22012 for a division by zero, 22003
// for an overflow of Currency or Decimal, 22018 for text that is not a
// number.
Value arithmetic(BinaryOp op, const Value& a, const Value& b);
ExprType arithmeticType(BinaryOp op, const ExprType& a, const ExprType& b);
Value negate(const Value& value);

// An exact number as a Decimal (28 digits at most after the point, rounded
// half to even). Throws DriverError 22003 when it does not fit.
Value decimalValue(ExactNumber n);

// -1, 0 or 1 for two non-Null values, converting text to a number or a date
// when the other side is one. Throws DriverError 22018 when they cannot be
// compared.
int compareForSql(const Value& a, const Value& b);

// A value as a condition: Null is Unknown, zero False, anything else True.
// Returns -1 for Unknown, 0 for False, 1 for True.
int truthOfValue(const Value& value);

// The value converted to the kind of a result column (for CInt, CLng...
// and for columns whose values come in several types). Throws DriverError
// 22018 when it does not convert, 22003 when it does not fit.
Value convertTo(const Value& value, ColumnKind kind);

// Rounds half to even, as Access's Round and its conversions to whole
// numbers do.
double roundHalfEven(double value, int decimals = 0) noexcept;

// The calendar of a stored date: Access counts the whole part of a negative
// date backwards and its fraction forwards.
struct CivilTime {
    int year = 1899, month = 12, day = 30;
    int hour = 0, minute = 0, second = 0;
    int weekday = 7; // 1 = Sunday ... 7 = Saturday
};
CivilTime civilOf(double accessDays) noexcept;

// The week rules of Weekday, DatePart, DateDiff and Format: firstDayOfWeek
// 1 = Sunday ... 7 = Saturday (0, the system's, is Sunday); firstWeekOfYear
// 1 the week of January 1, 2 the first week with four days of the year, 3
// the first full week (0, the system's, is 1).
struct CalendarRules {
    int firstDayOfWeek = 1;
    int firstWeekOfYear = 1;
};

// Checks the two arguments as `function` got them: throws DriverError 22018
// naming it for a value outside 0 to 7 or 0 to 3.
CalendarRules calendarRules(std::int64_t firstDayOfWeek, std::int64_t firstWeekOfYear,
                            std::string_view function);

// 1 for the first day of the week ... 7; and the week of the year, 1 to 53
// (a date before the year's first week is in the last week of the year
// before).
int weekdayOf(double accessDays, int firstDayOfWeek) noexcept;
int weekOfYear(double accessDays, const CalendarRules& rules) noexcept;
std::optional<double> daysOf(int year, int month, int day, int hour = 0, int minute = 0,
                             int second = 0);

} // namespace kelvara::driver::sql
