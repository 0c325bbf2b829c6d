#pragma once

// A WHERE condition over the row of one table, compiled once into a flat
// program of nodes: column-versus-constant comparisons, LIKE with a
// constant pattern, IN and BETWEEN over constants, IS NULL, AND, OR and NOT,
// with every constant and pattern prepared before the first row. It reads
// the row's values where they lie, copies none and allocates nothing per
// row, and gives exactly the answers the expression evaluator gives for the
// same condition (it compares with the same functions), so that a scan can
// check it on the few columns it reads before decoding the rest.

#include "driver/core/like_pattern.hpp"
#include "driver/sql/bind/bound_expr.hpp"
#include "driver/sql/execute/row_source.hpp"

#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

namespace kelvara::driver::sql {

// SQL's three-valued logic: a comparison with Null is Unknown.
enum class Truth : std::uint8_t { False, True, Unknown };

class CompiledFilter {
public:
    // The filter for the AND of `terms` over a row of the table the
    // expressions' own-row columns index; empty when some term holds more
    // than the forms above (a function, a parameter, a subquery, an outer
    // row's column), which the expression evaluator then checks instead.
    static std::optional<CompiledFilter> compile(const std::vector<BoundExprPtr>& terms);
    // The filter for the AND of those of `terms` it can take, which leave
    // `terms`; the others stay there, in their order, for the expression
    // evaluator. Empty (and `terms` untouched) when it takes none.
    static std::optional<CompiledFilter> compileWhatItCan(std::vector<BoundExprPtr>& terms);

    // The columns the condition reads, ascending: the only ones matches()
    // needs decoded.
    const std::vector<std::size_t>& columns() const { return columns_; }
    // True when no row can match whatever it holds, as for the WHERE 1=0
    // that clients send to learn a result's columns: the table need not be
    // read at all.
    bool neverMatches() const;
    // Whether the condition holds (is True) for `row`. Throws DriverError
    // where the evaluator does (a text that is not a number compared with
    // a number).
    bool matches(const Row& row) const { return evaluate(root_, row) == Truth::True; }

    struct Constant {
        Truth truth = Truth::Unknown;
    };
    struct AllOf { // AND of children_[first, first + count)
        std::size_t first = 0, count = 0;
    };
    struct AnyOf { // OR of children_[first, first + count)
        std::size_t first = 0, count = 0;
    };
    struct Not {
        std::size_t operand = 0;
    };
    struct IsNull {
        std::size_t column = 0;
        bool negated = false;
    };
    struct Truthy { // a column used as a condition: WHERE Flag
        std::size_t column = 0;
    };
    struct Compare { // row[column] op constants_[constant]
        std::size_t column = 0;
        CompareOp op = CompareOp::Equal;
        std::size_t constant = 0;
    };
    struct CompareColumns { // row[left] op row[right]
        std::size_t left = 0;
        CompareOp op = CompareOp::Equal;
        std::size_t right = 0;
    };
    struct Like {
        std::size_t column = 0;
        std::size_t pattern = 0; // in patterns_
        bool negated = false;
    };
    struct InList { // row[column] [NOT] IN constants_[first, first + count)
        std::size_t column = 0;
        std::size_t first = 0, count = 0;
        bool negated = false;
    };
    using Node = std::variant<Constant, AllOf, AnyOf, Not, IsNull, Truthy, Compare, CompareColumns,
                              Like, InList>;

private:
    friend class FilterCompiler;
    class NodeEvaluator;
    Truth evaluate(std::size_t index, const Row& row) const;

    std::vector<Node> nodes_;
    std::vector<std::size_t> children_; // operands of AllOf and AnyOf
    std::vector<Value> constants_;
    std::vector<LikePattern> patterns_;
    std::vector<std::size_t> columns_;
    std::size_t root_ = 0;
};

} // namespace kelvara::driver::sql
