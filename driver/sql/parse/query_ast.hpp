#pragma once

// The syntax tree of a full Jet SELECT statement: joins, expressions,
// functions, grouping, subqueries and UNION. Names are as written; the binder
// resolves them.

#include "driver/sql/parse/expr.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvara::driver::sql::ast {

struct Query;
struct Expr;
using ExprPtr = std::unique_ptr<Expr>;
using QueryPtr = std::unique_ptr<Query>;

enum class BinaryOp : std::uint8_t {
    Add,
    Subtract,
    Multiply,
    Divide,    // /  always floating
    IntDivide, // \  whole-number division
    Mod,
    Power,  // ^
    Concat, // &
    Compare,
    And,
    Or,
    Xor,
    Eqv,
    Imp,
};

enum class UnaryOp : std::uint8_t { Negate, Not };

struct Expr {
    enum class Kind : std::uint8_t {
        Literal,
        Column,     // [qualifier.]name
        QuotedName, // "name": a column when one has that name, a string otherwise
        Parameter,  // ?
        Unary,      // op operands[0]
        Binary,     // operands[0] op operands[1]
        IsNull,     // operands[0] IS [NOT] NULL
        Like,       // operands[0] [NOT] LIKE operands[1]
        InList,     // operands[0] [NOT] IN (operands[1..])
        InQuery,    // operands[0] [NOT] IN (query)
        Between,    // operands[0] [NOT] BETWEEN operands[1] AND operands[2]
        Exists,     // EXISTS (query)
        Subquery,   // (query) as a value
        Call,       // name(operands...); Count(*) has no operands and star set
    };

    Kind kind = Kind::Literal;
    std::size_t offset = 0;   // byte offset in the statement, for messages
    std::size_t position = 0; // the same as a 1-based character position
    sql::Literal literal;
    std::string qualifier; // Column
    std::string name;      // Column, QuotedName, Call
    BinaryOp binary = BinaryOp::Add;
    CompareOp compare = CompareOp::Equal; // Binary with op Compare
    UnaryOp unary = UnaryOp::Negate;
    bool negated = false;          // IS NOT NULL, NOT LIKE, NOT IN, NOT BETWEEN
    bool star = false;             // Count(*)
    std::size_t parameter = 0;     // Parameter: 0-based in statement order
    std::vector<ExprPtr> operands; // as each kind above says
    QueryPtr query;                // InQuery, Exists, Subquery
    // Binary +: an inner node of a long run of + that the parser keeps
    // balanced; the run's operands still add from left to right.
    bool runLink = false;
    std::uint32_t height = 1; // levels of the tree from this node down
};

enum class JoinKind : std::uint8_t { Inner, Left, Right, Cross };

// One FROM item: a table or saved query by name, a derived table, or a join.
struct TableRef {
    enum class Kind : std::uint8_t { Named, Derived, Join };
    Kind kind = Kind::Named;
    std::size_t offset = 0;
    std::string name;  // Named
    std::string alias; // Named, Derived
    QueryPtr derived;  // Derived
    JoinKind join = JoinKind::Inner;
    std::unique_ptr<TableRef> left, right; // Join
    ExprPtr on;                            // Join (not Cross)
};

struct SelectItem {
    ExprPtr expr;          // empty for * and table.*
    std::string alias;     // AS alias, empty when none
    std::string star;      // table.*: the qualifier
    bool allColumns = false;
    std::size_t offset = 0;
};

struct OrderItem {
    ExprPtr expr;
    bool descending = false;
};

// One SELECT of a statement (a UNION has several).
struct Select {
    bool distinct = false;
    bool distinctRow = false;
    std::optional<std::uint64_t> top;
    bool topPercent = false;
    std::vector<SelectItem> items;
    std::unique_ptr<TableRef> from; // empty: one row without columns
    ExprPtr where;
    std::vector<ExprPtr> groupBy;
    ExprPtr having;
};

struct Query {
    std::vector<Select> selects; // two or more for a UNION
    std::vector<bool> unionAll;  // between selects[i] and selects[i + 1]
    std::vector<OrderItem> orderBy;
    std::size_t offset = 0;
};

struct Statement {
    bool explain = false; // EXPLAIN: the plan is asked for, not the rows
    Query query;
    std::size_t parameterCount = 0;
};

// Parses a SELECT or UNION statement of Jet SQL. Throws DriverError 42000 for
// a syntax error with its position, HY000 for statements that would write.
Statement parseStatement(std::string_view sqlText);

// The statement after a leading EXPLAIN, which the parser's grammar allows
// before any statement; empty when the text does not start with one.
std::optional<std::string_view> explainedStatement(std::string_view sqlText);

} // namespace kelvara::driver::sql::ast
