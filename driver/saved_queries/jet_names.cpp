#include "driver/saved_queries/jet_names.hpp"

#include <algorithm>
#include <iterator>
#include <cctype>

namespace kelvara::driver::detail {
namespace {

// Jet's reserved words that can stand where a name does: its keywords, the
// names of its data types and aggregates, and the operators spelt as words.
// Sorted, upper case.
constexpr std::string_view kReservedWords[] = {
    "ADD",        "ALL",        "ALTER",       "AND",        "ANY",        "AS",
    "ASC",        "AUTOINCREMENT", "AVG",      "BETWEEN",    "BINARY",     "BIT",
    "BOOLEAN",    "BY",         "BYTE",        "CHAR",       "CHARACTER",  "COLUMN",
    "CONSTRAINT", "COUNT",      "COUNTER",     "CREATE",     "CURRENCY",   "DATABASE",
    "DATE",       "DATETIME",   "DELETE",      "DESC",       "DISALLOW",   "DISTINCT",
    "DISTINCTROW", "DOUBLE",    "DROP",        "EQV",        "EXISTS",     "FALSE",
    "FLOAT",      "FLOAT4",     "FLOAT8",      "FOREIGN",    "FROM",       "FULL",
    "FUNCTION",   "GENERAL",    "GROUP",       "GUID",       "HAVING",     "IEEEDOUBLE",
    "IEEESINGLE", "IGNORE",     "IMP",         "IN",         "INDEX",      "INNER",
    "INSERT",     "INT",        "INTEGER",     "INTEGER1",   "INTEGER2",   "INTEGER4",
    "INTO",       "IS",         "JOIN",        "KEY",        "LEFT",       "LIKE",
    "LOGICAL",    "LOGICAL1",   "LONG",        "LONGBINARY", "LONGTEXT",   "MAX",
    "MEMO",       "MIN",        "MOD",         "MONEY",      "NAME",       "NO",
    "NOT",        "NULL",       "NUMBER",      "NUMERIC",    "OFF",        "OLEOBJECT",
    "ON",         "OPTION",     "OR",          "ORDER",      "OUTER",      "OWNERACCESS",
    "PARAMETERS", "PERCENT",    "PIVOT",       "PRIMARY",    "PROCEDURE",  "REAL",
    "REFERENCES", "RIGHT",      "SELECT",      "SET",        "SHORT",      "SINGLE",
    "SMALLINT",   "SOME",       "STDEV",       "STDEVP",     "STRING",     "SUM",
    "TABLE",      "TEXT",       "TIME",        "TIMESTAMP",  "TOP",        "TRANSFORM",
    "TRUE",       "UNION",      "UNIQUE",      "UPDATE",     "VALUE",      "VALUES",
    "VAR",        "VARBINARY",  "VARCHAR",     "VARP",       "WHERE",      "WITH",
    "XOR",        "YEAR",       "YES",
};
static_assert(std::is_sorted(std::begin(kReservedWords), std::end(kReservedWords)));

bool isNameCharacter(unsigned char c) {
    // Letters of other scripts arrive as UTF-8 bytes of 0x80 and above.
    return std::isalnum(c) != 0 || c == '_' || c >= 0x80;
}

bool needsBrackets(std::string_view name) {
    if (name.empty() || std::isdigit(static_cast<unsigned char>(name.front())) != 0) {
        return true;
    }
    const bool plain = std::all_of(name.begin(), name.end(),
                                   [](char c) { return isNameCharacter(static_cast<unsigned char>(c)); });
    return !plain || isReservedWord(name);
}

bool isBracketed(std::string_view text) {
    return text.size() >= 2 && text.front() == '[' && text.back() == ']';
}

std::string bracketed(std::string_view name) {
    return "[" + std::string(name) + "]";
}

} // namespace

bool isReservedWord(std::string_view word) {
    if (word.size() > 13) {
        return false;
    }
    std::string upper(word);
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return std::binary_search(std::begin(kReservedWords), std::end(kReservedWords), upper);
}

std::string quotedName(std::string_view name) {
    return needsBrackets(name) ? bracketed(name) : std::string(name);
}

std::string quotedReference(std::string_view reference) {
    if (reference.find('[') != std::string_view::npos) {
        return std::string(reference);
    }
    std::string out;
    for (std::size_t start = 0;;) {
        const std::size_t dot = reference.find('.', start);
        out += quotedName(reference.substr(start, dot - start));
        if (dot == std::string_view::npos) {
            return out;
        }
        out += '.';
        start = dot + 1;
    }
}

std::string quotedParameter(std::string_view name) {
    if (isBracketed(name)) {
        return std::string(name);
    }
    std::string out;
    for (std::size_t start = 0;;) {
        const std::size_t bang = name.find('!', start);
        const std::string_view part = name.substr(start, bang - start);
        if (part.empty()) {
            return bracketed(name); // a stray "!" is part of the name
        }
        out += bracketed(part);
        if (bang == std::string_view::npos) {
            return out;
        }
        out += '!';
        start = bang + 1;
    }
}

} // namespace kelvara::driver::detail
