#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace kelvara::driver::detail {

// What one row of MSysQueries describes, from its Attribute column.
enum class QueryAttribute : std::uint8_t {
    Start = 0,
    Type = 1,       // Flag: the kind of query; Name1, Expression: its target or text
    Parameter = 2,  // Name1: name; Flag: type; LvExtra: text size
    SelectFlags = 3, // Flag: DISTINCT, TOP...; Name1: the TOP count
    RemoteDatabase = 4, // Name1: path; Expression: connect type
    Table = 5,      // Name1: table or query; Name2: alias; Expression: subquery
    Column = 6,     // Expression; Name1: alias; Name2: target column
    Join = 7,       // Name1, Name2: the joined sources; Expression: ON; Flag: type
    Where = 8,
    GroupBy = 9,
    Having = 10,
    OrderBy = 11,   // Expression; Name1 "D" for descending
    End = 255,
};

// One row of MSysQueries. Absent text is empty, absent numbers are 0.
struct DefinitionRow {
    std::uint8_t attribute = 0;
    std::string name1;
    std::string name2;
    std::string expression;
    std::int32_t flag = 0;
    std::int32_t extra = 0; // LvExtra; Jet 3 files have no such column

    bool is(QueryAttribute a) const noexcept { return attribute == static_cast<std::uint8_t>(a); }
};

// A query's catalog entry and its rows, in the order they are stored.
struct QueryDefinition {
    std::string name;
    std::uint32_t objectFlags = 0; // MSysObjects.Flags
    std::vector<DefinitionRow> rows;
};

// A definition that cannot be turned into SQL; the message says why.
class DefinitionDefect : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace kelvara::driver::detail
