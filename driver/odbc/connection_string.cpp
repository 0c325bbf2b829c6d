/*
 * Parses ODBC connection strings into an ordered list of keyword/value attributes, and writes
 * values back in the same escaped form. parse walks the text one piece at a time: plain values go
 * through trimBlanks, and braced values go through readBraced. Lookups scan the attributes in the
 * order they were written, so the first occurrence of a keyword wins, and driverWins relies on
 * that same order. The destructor wipes every stored value.
 */
#include "driver/odbc/connection_string.hpp"

#include "driver/core/crypto.hpp"
#include "driver/core/text.hpp"

namespace kelvara::driver::odbc {
namespace {

std::string_view trimBlanks(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

// Reads a braced value starting at text[pos] == '{'; returns the position
// after the closing brace. An unclosed brace takes the rest of the text.
std::size_t readBraced(std::string_view text, std::size_t pos, std::string& value) {
    ++pos;
    while (pos < text.size()) {
        if (text[pos] == '}') {
            // Inside braces, "}}" is an escaped brace, so "{a}}b}" yields "a}b".
            if (pos + 1 < text.size() && text[pos + 1] == '}') {
                value += '}';
                pos += 2;
                continue;
            }
            return pos + 1;
        }
        value += text[pos++];
    }
    // Running out of text before a closing brace keeps everything read so far.
    return pos;
}

} // namespace

ConnectionString::~ConnectionString() {
    for (auto& attribute : attributes_)
        detail::wipeString(attribute.value);
}

ConnectionString ConnectionString::parse(std::string_view text) {
    ConnectionString result;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t eq = text.find('=', pos);
        const std::size_t semi = text.find(';', pos);
        // A ";" that comes before the "=" ends a piece with no attribute; for example,
        // "junk;UID=x" skips "junk".
        if (eq == std::string_view::npos || (semi != std::string_view::npos && semi < eq)) {
            // A piece without "=" carries no attribute; skip it.
            if (semi == std::string_view::npos)
                break;
            pos = semi + 1;
            continue;
        }
        ConnectionAttribute attribute;
        attribute.keyword = std::string(trimBlanks(text.substr(pos, eq - pos)));
        std::size_t valueStart = eq + 1;
        // Only spaces are skipped here, so a tab before "{" makes the brace part of a plain value.
        while (valueStart < text.size() && text[valueStart] == ' ')
            ++valueStart;
        if (valueStart < text.size() && text[valueStart] == '{') {
            pos = readBraced(text, valueStart, attribute.value);
            // Text between the closing brace and the next ";" is dropped; for example,
            // "PWD={a;b}x;UID=u" gives PWD the value "a;b".
            const std::size_t next = text.find(';', pos);
            pos = next == std::string_view::npos ? text.size() : next + 1;
        } else {
            // Here semi always lies after eq, because the earlier check skipped any case where it
            // came first.
            const std::size_t end = semi == std::string_view::npos ? text.size() : semi;
            attribute.value = std::string(trimBlanks(text.substr(valueStart, end - valueStart)));
            pos = end + 1;
        }
        if (!attribute.keyword.empty())
            result.attributes_.push_back(std::move(attribute));
    }
    return result;
}

std::optional<std::string> ConnectionString::get(std::string_view keyword) const {
    for (const auto& a : attributes_)
        if (equalText(a.keyword, keyword))
            return a.value;
    return std::nullopt;
}

std::optional<std::string>
ConnectionString::getAny(std::initializer_list<std::string_view> synonyms) const {
    // The outer loop runs over attributes, so the earliest attribute wins no matter the order of
    // the synonyms.
    for (const auto& a : attributes_)
        for (const std::string_view keyword : synonyms)
            if (equalText(a.keyword, keyword))
                return a.value;
    return std::nullopt;
}

bool ConnectionString::driverWins() const {
    for (const auto& a : attributes_) {
        if (equalText(a.keyword, "DRIVER"))
            return true;
        if (equalText(a.keyword, "DSN"))
            return false;
    }
    // When neither DRIVER nor DSN appears, the result is true.
    return true;
}

void ConnectionString::append(std::string& out, std::string_view keyword, std::string_view value) {
    if (!out.empty())
        out += ';';
    out.append(keyword).append("=");
    // Braces are needed because parse would split on ";" and trim edge spaces, so a value like
    // "a}b" is written as "{a}}b}".
    const bool needsBraces = value.find_first_of(";{}") != std::string_view::npos ||
                             (!value.empty() && (value.front() == ' ' || value.back() == ' '));
    if (!needsBraces) {
        out.append(value);
        return;
    }
    out += '{';
    for (char c : value) {
        out += c;
        if (c == '}')
            out += '}';
    }
    out += '}';
}

} // namespace kelvara::driver::odbc
