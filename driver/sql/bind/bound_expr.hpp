#pragma once

// Expressions after binding: names resolved to row slots, functions to their
// definitions, each node with the type Access gives its result. The executor
// (execute/evaluate_expr.cpp) evaluates them.

#include "driver/core/database.hpp"
#include "driver/core/like_pattern.hpp"
#include "driver/core/memory_account.hpp"
#include "driver/core/value.hpp"
#include "driver/sql/jet/expr_type.hpp"
#include "driver/sql/parse/query_ast.hpp"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace kelvara::driver::sql {

struct Function;
struct LogicalQuery;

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
    // For a list of more than a few constants, the planner's number for
    // it: the executor keeps the list's hash table under it.
    std::optional<std::size_t> hashed;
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
    // The bound query, which the planner takes to plan it.
    std::shared_ptr<LogicalQuery> query;
    // The planner's number for it: the executor keeps its operators under it.
    std::size_t number = 0;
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
