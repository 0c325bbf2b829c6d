// Access's text functions. Positions and lengths count characters, not
// bytes. Searching folds case unless a compare argument of 0 asks for a
// binary comparison, and runs in time proportional to the text: the search
// pattern is prepared once (Knuth-Morris-Pratt) and the text is read once.

#include "driver/core/error.hpp"
#include "driver/core/sqlstate.hpp"
#include "driver/core/statement_stop.hpp"
#include "driver/core/text.hpp"
#include "driver/core/text_codec.hpp"
#include "driver/sql/jet/format.hpp"
#include "driver/sql/jet/function_support.hpp"
#include "driver/sql/jet/jet_values.hpp"

#include <algorithm>
#include <array>

namespace kelvara::driver::sql::functions {
namespace {

// Text positions are counted in characters; these give the byte offset of
// the character at a 0-based index (the end when beyond).
std::size_t byteOffset(std::string_view text, std::size_t characters) {
    std::size_t pos = 0;
    while (characters > 0 && pos < text.size()) {
        nextCodePoint(text, pos);
        --characters;
    }
    return pos;
}

// A text as characters (case-folded for a text comparison) with the byte
// offset of each, and of the end.
struct Characters {
    std::u32string chars;
    std::vector<std::size_t> offsets;
};

Characters characters(std::string_view text, bool fold) {
    Characters out;
    out.chars.reserve(text.size());
    out.offsets.reserve(text.size() + 1);
    std::size_t pos = 0;
    while (pos < text.size()) {
        out.offsets.push_back(pos);
        const char32_t c = nextCodePoint(text, pos);
        out.chars.push_back(fold ? foldAny(c) : c);
    }
    out.offsets.push_back(text.size());
    return out;
}

// A search pattern prepared once: find() and last() read the text once.
class Search {
public:
    explicit Search(std::u32string needle)
        : needle_(std::move(needle)), border_(needle_.size() + 1, -1) {
        std::ptrdiff_t k = -1;
        for (std::size_t i = 0; i < needle_.size(); ++i) {
            while (k >= 0 && needle_[static_cast<std::size_t>(k)] != needle_[i])
                k = border_[static_cast<std::size_t>(k)];
            border_[i + 1] = ++k;
        }
    }

    std::size_t size() const { return needle_.size(); }

    // The first occurrence at or after `from`; npos when none.
    std::size_t find(const std::u32string& text, std::size_t from) const {
        return scan(text, from, text.size(), false);
    }

    // The last occurrence that ends at or before `end`.
    std::size_t last(const std::u32string& text, std::size_t end) const {
        return scan(text, 0, end, true);
    }

private:
    std::size_t scan(const std::u32string& text, std::size_t from, std::size_t end,
                     bool keepGoing) const {
        if (needle_.empty())
            return from;
        std::size_t found = std::u32string::npos;
        std::ptrdiff_t k = 0;
        for (std::size_t i = from; i < end; ++i) {
            while (k >= 0 && needle_[static_cast<std::size_t>(k)] != text[i])
                k = border_[static_cast<std::size_t>(k)];
            if (static_cast<std::size_t>(++k) == needle_.size()) {
                found = i + 1 - needle_.size();
                if (!keepGoing)
                    return found;
                k = border_[static_cast<std::size_t>(k)];
            }
        }
        return found;
    }

    std::u32string needle_;
    std::vector<std::ptrdiff_t> border_;
};

std::string trimmed(std::string_view text, bool left, bool right) {
    std::size_t begin = 0, end = text.size();
    while (left && begin < end && text[begin] == ' ')
        ++begin;
    while (right && end > begin && text[end - 1] == ' ')
        --end;
    return std::string(text.substr(begin, end - begin));
}

// InStr's search: the 1-based character position of `needle` in `haystack`
// from character `start`, 0 when absent.
std::int64_t findText(std::string_view haystack, std::string_view needle, std::int64_t start,
                      bool binary, std::string_view function) {
    if (start < 1)
        invalidArgument(std::string(function) + " needs a start of 1 or more");
    const Characters h = characters(haystack, !binary);
    const auto length = static_cast<std::int64_t>(h.chars.size());
    if (start > length + (needle.empty() ? 1 : 0))
        return 0;
    const Search search(characters(needle, !binary).chars);
    const std::size_t at = search.find(h.chars, static_cast<std::size_t>(start - 1));
    return at == std::u32string::npos ? 0 : static_cast<std::int64_t>(at) + 1;
}

Value fnLeft(const Args& a) {
    const std::string text = toText(a[0]);
    const std::int64_t n = wholeArgument(a[1]);
    if (n < 0)
        invalidArgument("Left needs a length of 0 or more");
    return Value::ofText(text.substr(0, byteOffset(text, static_cast<std::size_t>(n))));
}

Value fnRight(const Args& a) {
    const std::string text = toText(a[0]);
    const std::int64_t n = wholeArgument(a[1]);
    if (n < 0)
        invalidArgument("Right needs a length of 0 or more");
    const std::size_t length = countCodePoints(text);
    const std::size_t skip = static_cast<std::size_t>(n) >= length ? 0 : length - static_cast<std::size_t>(n);
    return Value::ofText(text.substr(byteOffset(text, skip)));
}

Value fnMid(const Args& a) {
    const std::string text = toText(a[0]);
    const std::int64_t start = wholeArgument(a[1]);
    if (start < 1)
        invalidArgument("Mid needs a start of 1 or more");
    const std::size_t from = byteOffset(text, static_cast<std::size_t>(start - 1));
    if (!given(a, 2))
        return Value::ofText(text.substr(from));
    const std::int64_t length = wholeArgument(a[2]);
    if (length < 0)
        invalidArgument("Mid needs a length of 0 or more");
    const std::string_view rest = std::string_view(text).substr(from);
    return Value::ofText(std::string(rest.substr(0, byteOffset(rest, static_cast<std::size_t>(length)))));
}

Value fnLen(const Args& a) {
    return Value::ofInteger(static_cast<std::int64_t>(countCodePoints(toText(a[0]))));
}

// InStr([start,] text, search[, compare]).
Value fnInStr(const Args& a) {
    const bool withStart = a.size() >= 3;
    const std::size_t textIndex = withStart ? 1 : 0;
    if (withStart && a[0].isNull())
        invalidArgument("InStr needs a start, not Null");
    const bool binary = binaryCompare(a, 3, "InStr");
    if (a[textIndex].isNull() || a[textIndex + 1].isNull())
        return {};
    const std::int64_t start = withStart ? wholeArgument(a[0]) : 1;
    return Value::ofInteger(
        findText(toText(a[textIndex]), toText(a[textIndex + 1]), start, binary, "InStr"));
}

// InStrRev(text, search[, start[, compare]]): the last occurrence that ends
// at or before start (-1, the default, is the end).
Value fnInStrRev(const Args& a) {
    const bool binary = binaryCompare(a, 3, "InStrRev");
    if (a[0].isNull() || a[1].isNull())
        return {};
    const Characters text = characters(toText(a[0]), !binary);
    const auto length = static_cast<std::int64_t>(text.chars.size());
    const std::int64_t start = given(a, 2) ? wholeArgument(a[2]) : -1;
    if (start == 0 || start < -1)
        invalidArgument("InStrRev needs a start of 1 or more, or -1");
    const std::int64_t end = start == -1 ? length : std::min(start, length);
    const Search search(characters(toText(a[1]), !binary).chars);
    if (search.size() == 0)
        return Value::ofInteger(start == -1 ? length : start);
    const std::size_t at = search.last(text.chars, static_cast<std::size_t>(end));
    return Value::ofInteger(at == std::u32string::npos ? 0 : static_cast<std::int64_t>(at) + 1);
}

// Locate(search, text[, start]): the ODBC escape, InStr with its arguments turned.
Value fnLocate(const Args& a) {
    if (a[0].isNull() || a[1].isNull())
        return {};
    const std::int64_t start = a.size() > 2 ? wholeArgument(a[2]) : 1;
    return Value::ofInteger(findText(toText(a[1]), toText(a[0]), start, false, "Locate"));
}

Value fnUCase(const Args& a) { return Value::ofText(changeCase(toText(a[0]), CaseChange::Upper)); }
Value fnLCase(const Args& a) { return Value::ofText(changeCase(toText(a[0]), CaseChange::Lower)); }
Value fnTrim(const Args& a) { return Value::ofText(trimmed(toText(a[0]), true, true)); }
Value fnLTrim(const Args& a) { return Value::ofText(trimmed(toText(a[0]), true, false)); }
Value fnRTrim(const Args& a) { return Value::ofText(trimmed(toText(a[0]), false, true)); }

Value fnSpace(const Args& a) {
    const std::int64_t n = wholeArgument(a[0]);
    if (n < 0 || n > 65535)
        invalidArgument("Space needs a length from 0 to 65535");
    return Value::ofText(std::string(static_cast<std::size_t>(n), ' '));
}

// String(n, character): the first character of a text, or a character code.
Value fnString(const Args& a) {
    const std::int64_t n = wholeArgument(a[0]);
    if (n < 0 || n > 65535)
        invalidArgument("String needs a length from 0 to 65535");
    std::string unit;
    if (a[1].type == Value::Type::Text) {
        if (a[1].bytes.empty())
            invalidArgument("String needs a character");
        unit = a[1].bytes.substr(0, byteOffset(a[1].bytes, 1));
    } else {
        appendCharacter(unit, static_cast<char32_t>(wholeArgument(a[1]) & 0xFFFF));
    }
    std::string text;
    text.reserve(unit.size() * static_cast<std::size_t>(n));
    for (std::int64_t i = 0; i < n; ++i)
        text += unit;
    return Value::ofText(std::move(text));
}

// Replace(text, find, with[, start[, count[, compare]]]): the text from
// `start` on, with `count` occurrences (-1: all) replaced.
Value fnReplace(const Args& a) {
    const bool binary = binaryCompare(a, 5, "Replace");
    if (a[0].isNull() || a[1].isNull() || a[2].isNull())
        return {};
    const std::string text = toText(a[0]);
    const std::string find = toText(a[1]);
    const std::string with = toText(a[2]);
    const std::int64_t start = given(a, 3) ? wholeArgument(a[3]) : 1;
    std::int64_t count = given(a, 4) ? wholeArgument(a[4]) : -1;
    if (start < 1)
        invalidArgument("Replace needs a start of 1 or more");
    if (count < -1)
        invalidArgument("Replace needs a count of -1 or more");
    const std::string_view rest =
        std::string_view(text).substr(byteOffset(text, static_cast<std::size_t>(start - 1)));
    if (find.empty() || count == 0)
        return Value::ofText(std::string(rest));
    const Characters chars = characters(rest, !binary);
    const Search search(characters(find, !binary).chars);
    std::string out;
    out.reserve(rest.size());
    std::size_t copied = 0; // characters of `rest` already in `out`
    for (std::size_t at = search.find(chars.chars, 0); at != std::u32string::npos && count != 0;
         at = search.find(chars.chars, copied)) {
        out.append(rest.substr(chars.offsets[copied], chars.offsets[at] - chars.offsets[copied]));
        out += with;
        checkValueSize(out.size());
        copied = at + search.size();
        if (count > 0)
            --count;
    }
    out.append(rest.substr(chars.offsets[copied]));
    return Value::ofText(std::move(out));
}

// StrComp(a, b[, compare]): -1, 0 or 1.
Value fnStrComp(const Args& a) {
    const bool binary = binaryCompare(a, 2, "StrComp");
    if (a[0].isNull() || a[1].isNull())
        return {};
    const std::string x = toText(a[0]), y = toText(a[1]);
    const int order = binary ? (x < y ? -1 : (x > y ? 1 : 0)) : compareText(x, y);
    return Value::ofInteger(order);
}

// StrConv(text, conversion): 1 upper case, 2 lower case, 3 proper case; 64
// and 128 (to and from Unicode) leave the driver's Unicode text as it is.
// The East Asian conversions are refused, as Access does outside such a
// locale.
Value fnStrConv(const Args& a) {
    const std::int64_t conversion = wholeArgument(a[1]);
    const std::int64_t casing = conversion & ~std::int64_t{64 | 128};
    if (casing < 0 || casing > 3 || (conversion & 64 && conversion & 128))
        invalidArgument("StrConv does not know the conversion " + std::to_string(conversion));
    const std::string text = toText(a[0]);
    if (casing == 0)
        return Value::ofText(text);
    return Value::ofText(changeCase(
        text, casing == 1 ? CaseChange::Upper : (casing == 2 ? CaseChange::Lower : CaseChange::Proper)));
}

Value fnStrReverse(const Args& a) {
    if (a[0].isNull())
        invalidArgument("StrReverse needs a text, not Null");
    const std::string text = toText(a[0]);
    std::string out(text.size(), '\0');
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t begin = pos;
        nextCodePoint(text, pos);
        std::copy(text.begin() + static_cast<std::ptrdiff_t>(begin),
                  text.begin() + static_cast<std::ptrdiff_t>(pos),
                  out.end() - static_cast<std::ptrdiff_t>(pos));
    }
    return Value::ofText(std::move(out));
}

Value fnChr(const Args& a) {
    const std::int64_t code = wholeArgument(a[0]);
    if (code < -32768 || code > 65535)
        invalidArgument("Chr needs a character code from -32768 to 65535");
    std::string text;
    appendCharacter(text, static_cast<char32_t>(code & 0xFFFF));
    return Value::ofText(std::move(text));
}

Value fnAsc(const Args& a) {
    const std::string text = toText(a[0]);
    if (text.empty())
        invalidArgument("Asc needs a text of at least one character");
    std::size_t pos = 0;
    return Value::ofInteger(static_cast<std::int64_t>(nextCodePoint(text, pos)));
}

Value fnConcat(const Args& a) {
    return arithmetic(BinaryOp::Concat, a[0], a[1]);
}

// The optional arguments of Format and the Format... functions, Null or
// absent meaning the default.
int smallArgument(const Args& a, std::size_t index, int fallback, std::string_view function) {
    return given(a, index) ? static_cast<int>(integerArgument(a[index], function)) : fallback;
}

Value fnFormat(const Args& a) {
    const std::string pattern = given(a, 1) ? toText(a[1]) : std::string();
    if (!given(a, 1) && a[0].isNull())
        return {};
    const CalendarRules rules = calendarRules(smallArgument(a, 2, 1, "Format"),
                                              smallArgument(a, 3, 1, "Format"), "Format");
    return Value::ofText(*formatValue(a[0], pattern, rules));
}

// FormatNumber(x[, digits[, leadingZero[, negativeInParentheses[, group]]]]):
// digits -1 is the default (2); the tristates are -1 True, 0 False, -2 the
// default (True, False, True).
NumberLayout numberLayout(const Args& a, std::string_view function) {
    NumberLayout layout;
    layout.decimals = smallArgument(a, 1, -1, function);
    if (layout.decimals == -1)
        layout.decimals = 2;
    if (layout.decimals < 0 || layout.decimals > 99)
        invalidArgument(std::string(function) + " needs -1 or 0 to 99 decimals");
    const auto tristate = [&](std::size_t index, bool fallback) {
        const int value = smallArgument(a, index, -2, function);
        if (value != -2 && value != -1 && value != 0)
            invalidArgument(std::string(function) + " needs -2, -1 or 0 for its options");
        return value == -2 ? fallback : value == -1;
    };
    layout.leadingZero = tristate(2, true);
    layout.parentheses = tristate(3, false);
    layout.grouping = tristate(4, true);
    return layout;
}

template <NumberStyle Style> Value fnFormatNumberStyle(const Args& a) {
    static constexpr std::array<std::string_view, 3> kNames = {"FormatNumber", "FormatPercent",
                                                               "FormatCurrency"};
    const std::string_view name = kNames[static_cast<std::size_t>(Style)];
    NumberLayout layout = numberLayout(a, name);
    if (Style == NumberStyle::Currency && !given(a, 3))
        layout.parentheses = true; // money shows negatives in parentheses
    return Value::ofText(formatNumberLayout(a[0], Style, layout));
}

// FormatDateTime(date[, style]): 0 general, 1 long date, 2 short date, 3 long
// time, 4 short time.
Value fnFormatDateTime(const Args& a) {
    static constexpr std::array<std::string_view, 5> kStyles = {
        "General Date", "Long Date", "Short Date", "Long Time", "Short Time"};
    const int style = smallArgument(a, 1, 0, "FormatDateTime");
    if (style < 0 || style > 4)
        invalidArgument("FormatDateTime needs a style from 0 to 4");
    const double days = dateArgument(a[0]);
    return Value::ofText(*formatValue(Value::ofDateTime(days), kStyles[static_cast<std::size_t>(style)],
                                      CalendarRules{}));
}

// The $ forms (Left$...) return text and so refuse a Null argument.
template <Value (*F)(const Args&)> Value textOnly(const Args& a) {
    for (const Value& v : a) {
        if (v.isNull())
            throw DriverError(sqlstate::kInvalidCastValue,
                              "Invalid use of Null: a function written with $ returns text");
    }
    return F(a);
}

const auto kTextFunctions = std::to_array<Function>({
    {"Left", 2, 2, FunctionForm::Plain, fixedType<K::Text>, fnLeft},
    {"Right", 2, 2, FunctionForm::Plain, fixedType<K::Text>, fnRight},
    {"Mid", 2, 3, FunctionForm::Plain, fixedType<K::Text>, fnMid},
    {"Substring", 2, 3, FunctionForm::Plain, fixedType<K::Text>, fnMid},
    {"Len", 1, 1, FunctionForm::Plain, fixedType<K::Int32>, fnLen},
    {"Length", 1, 1, FunctionForm::Plain, fixedType<K::Int32>, fnLen},
    {"InStr", 2, 4, FunctionForm::Plain, fixedType<K::Int32>, fnInStr, true},
    {"InStrRev", 2, 4, FunctionForm::Plain, fixedType<K::Int32>, fnInStrRev, true},
    {"Locate", 2, 3, FunctionForm::Plain, fixedType<K::Int32>, fnLocate, true},
    {"UCase", 1, 1, FunctionForm::Plain, fixedType<K::Text>, fnUCase},
    {"LCase", 1, 1, FunctionForm::Plain, fixedType<K::Text>, fnLCase},
    {"Trim", 1, 1, FunctionForm::Plain, fixedType<K::Text>, fnTrim},
    {"LTrim", 1, 1, FunctionForm::Plain, fixedType<K::Text>, fnLTrim},
    {"RTrim", 1, 1, FunctionForm::Plain, fixedType<K::Text>, fnRTrim},
    {"Space", 1, 1, FunctionForm::Plain, fixedType<K::Text>, fnSpace},
    {"String", 2, 2, FunctionForm::Plain, fixedType<K::Text>, fnString},
    {"Replace", 3, 6, FunctionForm::Plain, fixedType<K::Text>, fnReplace, true},
    {"StrComp", 2, 3, FunctionForm::Plain, fixedType<K::Int16>, fnStrComp, true},
    {"StrConv", 2, 3, FunctionForm::Plain, fixedType<K::Text>, fnStrConv},
    {"StrReverse", 1, 1, FunctionForm::Plain, fixedType<K::Text>, fnStrReverse, true},
    {"Chr", 1, 1, FunctionForm::Plain, fixedType<K::Text>, fnChr},
    {"ChrW", 1, 1, FunctionForm::Plain, fixedType<K::Text>, fnChr},
    {"Char", 1, 1, FunctionForm::Plain, fixedType<K::Text>, fnChr},
    {"Asc", 1, 1, FunctionForm::Plain, fixedType<K::Int32>, fnAsc},
    {"AscW", 1, 1, FunctionForm::Plain, fixedType<K::Int32>, fnAsc},
    {"Ascii", 1, 1, FunctionForm::Plain, fixedType<K::Int32>, fnAsc},
    {"Concat", 2, 2, FunctionForm::Plain, fixedType<K::Text>, fnConcat, true},
    {"Format", 1, 4, FunctionForm::Plain, fixedType<K::Text>, fnFormat, true},
    {"FormatNumber", 1, 5, FunctionForm::Plain, fixedType<K::Text>, fnFormatNumberStyle<NumberStyle::Number>},
    {"FormatPercent", 1, 5, FunctionForm::Plain, fixedType<K::Text>, fnFormatNumberStyle<NumberStyle::Percent>},
    {"FormatCurrency", 1, 5, FunctionForm::Plain, fixedType<K::Text>, fnFormatNumberStyle<NumberStyle::Currency>},
    {"FormatDateTime", 1, 2, FunctionForm::Plain, fixedType<K::Text>, fnFormatDateTime},
    // The $ forms: text, never Null.
    {"Left$", 2, 2, FunctionForm::Plain, fixedType<K::Text>, textOnly<fnLeft>, true},
    {"Right$", 2, 2, FunctionForm::Plain, fixedType<K::Text>, textOnly<fnRight>, true},
    {"Mid$", 2, 3, FunctionForm::Plain, fixedType<K::Text>, textOnly<fnMid>, true},
    {"UCase$", 1, 1, FunctionForm::Plain, fixedType<K::Text>, textOnly<fnUCase>, true},
    {"LCase$", 1, 1, FunctionForm::Plain, fixedType<K::Text>, textOnly<fnLCase>, true},
    {"Trim$", 1, 1, FunctionForm::Plain, fixedType<K::Text>, textOnly<fnTrim>, true},
    {"LTrim$", 1, 1, FunctionForm::Plain, fixedType<K::Text>, textOnly<fnLTrim>, true},
    {"RTrim$", 1, 1, FunctionForm::Plain, fixedType<K::Text>, textOnly<fnRTrim>, true},
    {"Space$", 1, 1, FunctionForm::Plain, fixedType<K::Text>, textOnly<fnSpace>, true},
    {"String$", 2, 2, FunctionForm::Plain, fixedType<K::Text>, textOnly<fnString>, true},
    {"Chr$", 1, 1, FunctionForm::Plain, fixedType<K::Text>, textOnly<fnChr>, true},
    {"ChrW$", 1, 1, FunctionForm::Plain, fixedType<K::Text>, textOnly<fnChr>, true},
});

} // namespace

std::span<const Function> textFunctions() {
    return kTextFunctions;
}

} // namespace kelvara::driver::sql::functions
