#pragma once

// Expressions after binding: names resolved to row slots, functions to their
// definitions, each node with the type Access gives its result. The executor
// (execute/evaluate_expr.cpp) evaluates them.

#include "driver/core/database.hpp"
#include "driver/core/like_pattern.hpp"
#include "driver/core/memory_account.hpp"
#include "driver/core/value.hpp"
#include "driver/sql/parse/query_ast.hpp"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace kelvara::driver::sql {

class RowSource;
class InListSet;
struct Function;
struct LogicalQuery;

// The type of an expression's values. ColumnKind::Unsupported stands for
// Access's Variant: a NULL literal, a parameter, IIf over mixed types.
struct ExprType {
    ColumnKind kind = ColumnKind::Unsupported;
    std::uint32_t maxLength = 0; // Text: characters
    std::uint8_t precision = 0;  // Numeric
    std::uint8_t scale = 0;      // Numeric
    bool nullable = true;

    static ExprType of(ColumnKind kind, bool nullable = true) {
        ExprType type;
        type.kind = kind;
        type.nullable = nullable;
        if (kind == ColumnKind::Text)
            type.maxLength = 255;
        return type;
    }
};

struct BoundExpr;
using BoundExprPtr = std::unique_ptr<BoundExpr>;

struct ConstantExpr {
    Value value;
};
// A value of the current row (outerLevel 0) or of the row of an enclosing
// query that a correlated subquery refers to (1 for the next query out...).
struct ColumnExpr {
    std::size_t outerLevel = 0;
    std::size_t slot = 0;
};
struct ParameterExpr {
    std::size_t index = 0; // 0-based in statement order
};
struct NegateExpr {
    BoundExprPtr operand;
};
struct NotExpr {
    BoundExprPtr operand;
};
// + - * / \ Mod ^ &
struct ArithmeticExpr {
    ast::BinaryOp op = ast::BinaryOp::Add;
    BoundExprPtr left, right;
    // An inner node of a balanced run of +, whose operands add from the left.
    bool runLink = false;
};
struct CompareExpr {
    CompareOp op = CompareOp::Equal;
    BoundExprPtr left, right;
};
// AND OR XOR EQV on three-valued truth.
struct LogicalExpr {
    ast::BinaryOp op = ast::BinaryOp::And;
    BoundExprPtr left, right;
};
struct IsNullExpr {
    BoundExprPtr operand;
    bool negated = false;
};
struct LikeExpr {
    BoundExprPtr subject;
    BoundExprPtr pattern;
    std::shared_ptr<const LikePattern> compiled; // when the pattern is a constant
    bool negated = false;
};
struct InListExpr {
    BoundExprPtr subject;
    std::vector<BoundExprPtr> items;
    bool negated = false;
    // The items in a hash table, made at the first evaluation of a long
    // list of constants.
    mutable std::shared_ptr<const InListSet> set;
    mutable bool setTried = false;
};
struct BetweenExpr {
    BoundExprPtr subject, low, high;
    bool negated = false;
};
// A subquery: EXISTS, [NOT] IN, or a single value.
struct SubqueryExpr {
    enum class Use : std::uint8_t { Exists, In, Scalar };
    Use use = Use::Scalar;
    BoundExprPtr subject; // In
    bool negated = false; // NOT IN
    bool correlated = false;
    // The bound query; the planner replaces it by its plan.
    std::shared_ptr<LogicalQuery> query;
    std::shared_ptr<RowSource> plan;
    // An uncorrelated subquery runs once; its values are kept here.
    mutable std::optional<std::vector<Value>> cached;
    // What they take of the statement's memory while they are kept.
    mutable std::shared_ptr<MemoryHold> cachedHeld;
};
struct CallExpr {
    const Function* function = nullptr;
    std::vector<BoundExprPtr> args;
};

struct BoundExpr {
    std::variant<ConstantExpr, ColumnExpr, ParameterExpr, NegateExpr, NotExpr, ArithmeticExpr,
                 CompareExpr, LogicalExpr, IsNullExpr, LikeExpr, InListExpr, BetweenExpr,
                 SubqueryExpr, CallExpr>
        node;
    ExprType type;
};

template <class Node> BoundExprPtr makeExpr(Node node, ExprType type) {
    chargeRunning(sizeof(BoundExpr), "Binding the statement");
    auto expr = std::make_unique<BoundExpr>();
    expr->node = std::move(node);
    expr->type = type;
    return expr;
}

} // namespace kelvara::driver::sql
