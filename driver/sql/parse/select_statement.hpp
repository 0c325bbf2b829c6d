#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvara::driver::sql {

struct Expr; // the parsed WHERE condition, defined in expr.hpp

struct OrderTerm {
    std::string column; // unquoted name as written
    bool descending = false;
    std::string qualifier;   // table name or alias before the column, empty when none
    std::size_t ordinal = 0; // ORDER BY 2: 1-based select-list position; column is empty
};

// SELECT [TOP n] * | columns FROM table [WHERE cond] [ORDER BY terms]
struct SelectStatement {
    std::optional<std::uint64_t> top;
    bool allColumns = false;
    std::vector<std::string> columns;          // unquoted names as written
    std::string table;                         // unquoted name as written
    std::vector<std::string> columnQualifiers; // per column: table or alias before it, or empty
    std::string tableAlias;                    // FROM table [AS] alias; empty when none
    std::shared_ptr<const Expr> where;
    std::vector<OrderTerm> orderBy;
};

// Parses one SELECT statement. Throws DriverError: 42000 for a syntax error,
// quoting the offending text and its 1-based position, and for valid SQL the
// driver does not support (joins, grouping, functions, ...); HY000 saying the
// driver is read-only for statements that would write.
SelectStatement parse(std::string_view sqlText);

} // namespace kelvara::driver::sql
