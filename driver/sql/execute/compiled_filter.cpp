// Compiling a bound condition into a CompiledFilter, and running it. Each
// node answers as the expression evaluator (evaluate_expr.cpp) answers for
// the expression it came from: comparisons through compareForSql, LIKE on
// the value's text, IN as a chain of equalities, BETWEEN with its bounds in
// either order, AND and OR deciding on their first False or True.
#include "driver/sql/execute/compiled_filter.hpp"

#include "driver/core/error.hpp"
#include "driver/sql/execute/evaluate_expr.hpp"
#include "driver/sql/jet/jet_values.hpp"

#include <algorithm>

namespace kelvara::driver::sql {
namespace {

Truth truthOf(bool value) {
    return value ? Truth::True : Truth::False;
}

// -1, 0, 1 as evaluate() gives conditions (Unknown, False, True).
Truth truthOfInt(int truth) {
    // Maps the -1, 0, 1 that truthOfValue gives onto Truth: any negative value is Unknown, exactly
    // 1 is True, and every other value (0) is False.
    return truth < 0 ? Truth::Unknown : truthOf(truth == 1);
}

// Only columns of the row being filtered (outerLevel 0) qualify, because their slot indexes the
// Row handed to matches(). A column of an enclosing query's row has no slot there, so it yields
// nullptr and the term is left to the evaluator.
const ColumnExpr* ownColumn(const BoundExpr& expr) {
    const auto* column = std::get_if<ColumnExpr>(&expr.node);
    return column && column->outerLevel == 0 ? column : nullptr;
}

// Whether the expression reads nothing but constants, so that its value can
// be worked out once. Calls are left to each row (Rnd, Now).
bool isConstant(const BoundExpr& expr) {
    // Column references, LIKE, IN, BETWEEN and every other node kind fall to the final branch and
    // return false. A constant is then only a tree of literals joined by NOT, negation, IS NULL,
    // comparisons, AND/OR and arithmetic.
    return std::visit(
        [](const auto& node) {
            using Node = std::decay_t<decltype(node)>;
            if constexpr (std::is_same_v<Node, ConstantExpr>)
                return true;
            else if constexpr (std::is_same_v<Node, NotExpr> || std::is_same_v<Node, NegateExpr> ||
                               std::is_same_v<Node, IsNullExpr>)
                return isConstant(*node.operand);
            else if constexpr (std::is_same_v<Node, CompareExpr> ||
                               std::is_same_v<Node, LogicalExpr> ||
                               std::is_same_v<Node, ArithmeticExpr>)
                return isConstant(*node.left) && isConstant(*node.right);
            else
                return false;
        },
        expr.node);
}

} // namespace

// Turns bound expressions into nodes; gives up (nullopt) at the first
// expression it has no node for.
class FilterCompiler {
public:
    // All or nothing: one term without a node discards the whole filter, even if earlier terms
    // compiled.
    std::optional<CompiledFilter> compile(const std::vector<BoundExprPtr>& terms) {
        std::vector<std::size_t> nodes;
        for (const BoundExprPtr& term : terms) {
            const auto node = compile(*term);
            if (!node)
                return std::nullopt;
            nodes.push_back(*node);
        }
        return finish(nodes);
    }

    // Nodes a term left behind before it failed are never reached from the
    // root, so they cost a little room and nothing else.
    std::optional<CompiledFilter> compileWhatItCan(std::vector<BoundExprPtr>& terms) {
        // Terms that compiled are not moved into `rest`, so they drop out of `terms` when it is
        // replaced below. The terms that failed keep their relative order.
        std::vector<std::size_t> nodes;
        std::vector<BoundExprPtr> rest;
        for (BoundExprPtr& term : terms) {
            if (const auto node = compile(*term))
                nodes.push_back(*node);
            else
                rest.push_back(std::move(term));
        }
        terms = std::move(rest);
        // When no term compiled, `rest` received every term in order, so `terms` comes back as it
        // went in.
        if (nodes.empty())
            return std::nullopt;
        return finish(nodes);
    }

private:
    // The root is the AND of the terms after folding. Columns are collected from that folded root,
    // so a column that appears only in a folded-away branch is never listed for decoding. Sorting
    // and removing duplicates make the list ascending with each slot once.
    CompiledFilter finish(const std::vector<std::size_t>& nodes) {
        filter_.root_ = group(true, nodes);
        collectColumns(filter_.root_);
        std::sort(filter_.columns_.begin(), filter_.columns_.end());
        filter_.columns_.erase(std::unique(filter_.columns_.begin(), filter_.columns_.end()),
                               filter_.columns_.end());
        // The compiler is single-use: each public call builds a fresh FilterCompiler, and its
        // filter_ is moved out here.
        return std::move(filter_);
    }

    using F = CompiledFilter;

    // Constants are tested first, so a literal subtree such as 1=0 becomes a Constant node that
    // group() can fold. Without that test, it would reach comparison(), which rejects it because
    // neither side is a column.
    std::optional<std::size_t> compile(const BoundExpr& expr) {
        if (isConstant(expr))
            return constant(expr);
        if (const ColumnExpr* column = ownColumn(expr))
            return add(F::Truthy{use(*column)});
        if (const auto* compare = std::get_if<CompareExpr>(&expr.node))
            return comparison(*compare->left, compare->op, *compare->right);
        if (const auto* logical = std::get_if<LogicalExpr>(&expr.node))
            return logic(*logical);
        if (const auto* negation = std::get_if<NotExpr>(&expr.node)) {
            const auto operand = compile(*negation->operand);
            return operand ? std::optional(negated(*operand)) : std::nullopt;
        }
        if (const auto* test = std::get_if<IsNullExpr>(&expr.node)) {
            const ColumnExpr* column = ownColumn(*test->operand);
            return column ? std::optional(add(F::IsNull{use(*column), test->negated})) : std::nullopt;
        }
        if (const auto* like = std::get_if<LikeExpr>(&expr.node))
            return this->like(*like);
        if (const auto* in = std::get_if<InListExpr>(&expr.node))
            return inList(*in);
        if (const auto* between = std::get_if<BetweenExpr>(&expr.node))
            return this->between(*between);
        return std::nullopt;
    }

    // Worked out now; an expression that fails (1/0) is left to the rows,
    // where it fails as it always did.
    std::optional<std::size_t> constant(const BoundExpr& expr) {
        // Evaluated with an empty EvalContext, so no row is available. For example, 1=0 gives the
        // value False, truthOfValue gives 0, and the node is Constant{False}.
        try {
            return add(F::Constant{truthOfInt(truthOfValue(evaluate(expr, EvalContext{})))});
        } catch (const DriverError&) {
            return std::nullopt;
        }
    }

    // When the constant is on the left, the operator is flipped so the node always reads
    // column-op-constant. For example, 5 < x is stored as x > 5.
    std::optional<std::size_t> comparison(const BoundExpr& left, CompareOp op, const BoundExpr& right) {
        const ColumnExpr* a = ownColumn(left);
        const ColumnExpr* b = ownColumn(right);
        if (a && b)
            return add(F::CompareColumns{use(*a), op, use(*b)});
        if (a && isConstant(right))
            return compareWith(*a, op, right);
        if (b && isConstant(left))
            return compareWith(*b, flipped(op), left);
        return std::nullopt;
    }

    std::optional<std::size_t> compareWith(const ColumnExpr& column, CompareOp op, const BoundExpr& expr) {
        const auto value = constantValue(expr);
        if (!value)
            return std::nullopt;
        // Unknown rather than False, so that a NOT around this term still yields Unknown, as SQL
        // requires.
        if (value->isNull()) // x = NULL is never true
            return add(F::Constant{Truth::Unknown});
        return add(F::Compare{use(column), op, addConstant(*value)});
    }

    // Only AND and OR are handled here; any other logical operator leaves the expression to the
    // evaluator.
    std::optional<std::size_t> logic(const LogicalExpr& logical) {
        const bool all = logical.op == ast::BinaryOp::And;
        if (!all && logical.op != ast::BinaryOp::Or)
            return std::nullopt;
        // Runs of one operator become one node: long generated chains cost
        // no depth when rows are checked.
        std::vector<const BoundExpr*> operands;
        flatten(logical, logical.op, operands);
        std::vector<std::size_t> nodes;
        for (const BoundExpr* operand : operands) {
            const auto node = compile(*operand);
            if (!node)
                return std::nullopt;
            nodes.push_back(*node);
        }
        return group(all, nodes);
    }

    // Collects operands left to right. For example, (a AND b) AND (c AND d) gives [a, b, c, d]. An
    // OR nested inside an AND stops the descent and stays a single operand.
    static void flatten(const LogicalExpr& logical, ast::BinaryOp op, std::vector<const BoundExpr*>& out) {
        for (const BoundExpr* side : {logical.left.get(), logical.right.get()}) {
            const auto* inner = std::get_if<LogicalExpr>(&side->node);
            if (inner && inner->op == op)
                flatten(*inner, op, out);
            else
                out.push_back(side);
        }
    }

    // Needs both a constant pattern and the pattern that the bound LikeExpr already prepared
    // (like.compiled). A Null pattern makes the test Unknown for every row.
    std::optional<std::size_t> like(const LikeExpr& like) {
        const ColumnExpr* column = ownColumn(*like.subject);
        if (!column || !isConstant(*like.pattern))
            return std::nullopt;
        const auto pattern = constantValue(*like.pattern);
        if (!pattern)
            return std::nullopt;
        if (pattern->isNull())
            return add(F::Constant{Truth::Unknown});
        if (!like.compiled)
            return std::nullopt;
        filter_.patterns_.push_back(*like.compiled);
        // The node refers to its pattern by position in patterns_, which only grows while
        // compiling.
        return add(F::Like{use(*column), filter_.patterns_.size() - 1, like.negated});
    }

    std::optional<std::size_t> inList(const InListExpr& in) {
        const ColumnExpr* column = ownColumn(*in.subject);
        if (!column)
            return std::nullopt;
        // `first` is taken before any item is appended, and addConstant appends each item in turn.
        // The items therefore occupy constants_[first, first + count) in list order.
        F::InList node{use(*column), filter_.constants_.size(), in.items.size(), in.negated};
        for (const BoundExprPtr& item : in.items) {
            // Every item must be constant. A Null item is stored as it is; the evaluator treats it
            // as Unknown instead of equal.
            const auto value = isConstant(*item) ? constantValue(*item) : std::nullopt;
            if (!value)
                return std::nullopt;
            addConstant(*value);
        }
        return add(node);
    }

    // BETWEEN over constant bounds: x >= low AND x <= high, the bounds put
    // in order once.
    std::optional<std::size_t> between(const BetweenExpr& between) {
        const ColumnExpr* column = ownColumn(*between.subject);
        if (!column || !isConstant(*between.low) || !isConstant(*between.high))
            return std::nullopt;
        auto low = constantValue(*between.low);
        auto high = constantValue(*between.high);
        if (!low || !high)
            return std::nullopt;
        if (low->isNull() || high->isNull())
            return add(F::Constant{Truth::Unknown});
        try {
            // compareForSql may throw, for example for a text bound against a number. The BETWEEN
            // is then left to the evaluator, which reports the error per row.
            if (compareForSql(*low, *high) > 0)
                std::swap(*low, *high);
        } catch (const DriverError&) {
            return std::nullopt;
        }
        // Both bound comparisons read the same slot, so the column is decoded once for the pair.
        const std::size_t slot = use(*column);
        std::vector<std::size_t> range = {add(F::Compare{slot, CompareOp::GreaterEqual, addConstant(*low)}),
                                          add(F::Compare{slot, CompareOp::LessEqual, addConstant(*high)})};
        const std::size_t inside = group(true, range);
        // NOT BETWEEN is the negation of the folded range, so an Unknown range stays Unknown.
        return between.negated ? negated(inside) : inside;
    }

    // A bound or item whose evaluation throws is reported as nullopt, which sends the whole term
    // back to the evaluator.
    static std::optional<Value> constantValue(const BoundExpr& expr) {
        try {
            return evaluate(expr, EvalContext{});
        } catch (const DriverError&) {
            return std::nullopt;
        }
    }

    std::size_t use(const ColumnExpr& column) { return column.slot; }

    // Gives the truth of a node only when it was folded to a Constant; any other node kind gives
    // nullopt.
    std::optional<Truth> constantAt(std::size_t node) const {
        if (const auto* constant = std::get_if<F::Constant>(&filter_.nodes_[node]))
            return constant->truth;
        return std::nullopt;
    }

    // AND (all) or OR of the nodes, constant terms folded away: WHERE 1=0
    // AND ... is false before any row is read, and the scan skips the table.
    std::size_t group(bool all, const std::vector<std::size_t>& nodes) {
        // For example, under AND, the nodes [Constant True, x > 5] keep only x > 5, which is
        // returned as it is, with no group node. A Constant False returns False at once. Unknown
        // constants are kept because they can still turn a result from False into Unknown.
        const Truth decisive = all ? Truth::False : Truth::True;
        std::vector<std::size_t> kept;
        for (std::size_t node : nodes) {
            const auto constant = constantAt(node);
            if (constant == decisive)
                return add(F::Constant{decisive});
            if (!constant || *constant == Truth::Unknown)
                kept.push_back(node);
        }
        // Every operand was folded away as neutral, so the result is the identity value: True for
        // AND, False for OR.
        if (kept.empty())
            return add(F::Constant{all ? Truth::True : Truth::False});
        if (kept.size() == 1)
            return kept.front();
        return all ? addGroup<F::AllOf>(kept) : addGroup<F::AnyOf>(kept);
    }

    // Only True and False constants are flipped in place. An Unknown constant is wrapped in a Not
    // node, which yields Unknown again when the row is checked.
    std::size_t negated(std::size_t node) {
        const auto constant = constantAt(node);
        if (constant && *constant != Truth::Unknown)
            return add(F::Constant{*constant == Truth::True ? Truth::False : Truth::True});
        return add(F::Not{node});
    }

    // The columns the folded tree still reads.
    void collectColumns(std::size_t index) {
        // The walk starts from the root, so nodes that a failed term left behind are never
        // visited. CompareColumns contributes two slots, Constant contributes none, and every
        // other leaf contributes its one column.
        std::visit(
            [&](const auto& node) {
                using Node = std::decay_t<decltype(node)>;
                if constexpr (std::is_same_v<Node, F::AllOf> || std::is_same_v<Node, F::AnyOf>) {
                    for (std::size_t i = node.first; i < node.first + node.count; ++i)
                        collectColumns(filter_.children_[i]);
                } else if constexpr (std::is_same_v<Node, F::Not>) {
                    collectColumns(node.operand);
                } else if constexpr (std::is_same_v<Node, F::CompareColumns>) {
                    filter_.columns_.insert(filter_.columns_.end(), {node.left, node.right});
                } else if constexpr (!std::is_same_v<Node, F::Constant>) {
                    filter_.columns_.push_back(node.column);
                }
            },
            filter_.nodes_[index]);
    }
    // Returns the new node's position, which parents use to refer to it.
    std::size_t add(F::Node node) {
        filter_.nodes_.push_back(std::move(node));
        return filter_.nodes_.size() - 1;
    }
    std::size_t addConstant(Value value) {
        filter_.constants_.push_back(std::move(value));
        return filter_.constants_.size() - 1;
    }
    // The operands of a group are copied next to each other in children_, so the group needs only
    // a start and a count.
    template <class Group> std::size_t addGroup(const std::vector<std::size_t>& nodes) {
        const std::size_t first = filter_.children_.size();
        filter_.children_.insert(filter_.children_.end(), nodes.begin(), nodes.end());
        return add(Group{first, nodes.size()});
    }

    CompiledFilter filter_;
};

std::optional<CompiledFilter> CompiledFilter::compile(const std::vector<BoundExprPtr>& terms) {
    return FilterCompiler().compile(terms);
}

std::optional<CompiledFilter> CompiledFilter::compileWhatItCan(std::vector<BoundExprPtr>& terms) {
    return FilterCompiler().compileWhatItCan(terms);
}

// Unknown counts as never matching too, because matches() accepts only True.
bool CompiledFilter::neverMatches() const {
    const auto* constant = std::get_if<Constant>(&nodes_[root_]);
    return constant && constant->truth != Truth::True;
}

// Evaluates one node kind; the overloads are picked by std::visit.
class CompiledFilter::NodeEvaluator {
public:
    // Keeps references only, so the filter and the row must outlive the evaluator. One evaluator
    // is created for each evaluate() call.
    NodeEvaluator(const CompiledFilter& filter, const Row& row) : filter_(filter), row_(row) {}

    Truth operator()(const Constant& node) const { return node.truth; }
    // AND: any False decides; otherwise Unknown wins over True.
    Truth operator()(const AllOf& node) const {
        return combine(node.first, node.count, Truth::False, Truth::True);
    }
    // OR: any True decides; otherwise Unknown wins over False.
    Truth operator()(const AnyOf& node) const {
        return combine(node.first, node.count, Truth::True, Truth::False);
    }
    Truth operator()(const Not& node) const {
        const Truth operand = filter_.evaluate(node.operand, row_);
        return operand == Truth::Unknown ? operand : truthOf(operand == Truth::False);
    }
    Truth operator()(const IsNull& node) const {
        // IS NULL is never Unknown; `negated` turns it into IS NOT NULL.
        return truthOf(row_[node.column].isNull() != node.negated);
    }
    Truth operator()(const Truthy& node) const {
        return truthOfInt(truthOfValue(row_[node.column]));
    }
    Truth operator()(const Compare& node) const {
        const Value& value = row_[node.column];
        if (value.isNull())
            return Truth::Unknown;
        // A Null column gives Unknown before any comparison. compareForSql may throw, and the
        // exception passes out of matches().
        return truthOf(applyOp(node.op, compareForSql(value, filter_.constants_[node.constant])));
    }
    Truth operator()(const CompareColumns& node) const {
        const Value& a = row_[node.left];
        const Value& b = row_[node.right];
        if (a.isNull() || b.isNull())
            return Truth::Unknown;
        return truthOf(applyOp(node.op, compareForSql(a, b)));
    }
    Truth operator()(const Like& node) const {
        const Value& value = row_[node.column];
        if (value.isNull())
            return Truth::Unknown;
        const LikePattern& pattern = filter_.patterns_[node.pattern];
        // Text is matched on its bytes directly. Any other type is first converted with toText, so
        // a number is matched on its text form.
        if (value.type == Value::Type::Text)
            return truthOf(pattern.matches(value.bytes) != node.negated);
        return truthOf(pattern.matches(toText(value)) != node.negated);
    }
    // x IN (a, b) is x = a OR x = b: True when one is equal, Unknown when
    // none is but a Null took part, False otherwise; NOT IN the opposite.
    Truth operator()(const InList& node) const {
        const Value& value = row_[node.column];
        if (value.isNull())
            return Truth::Unknown;
        Truth result = Truth::False;
        // Stops at the first equal item, but a Null item does not stop the search, because a later
        // equal item still makes the result True. For example, 3 IN (NULL, 3) is True, 4 IN (NULL,
        // 3) is Unknown, and 4 NOT IN (NULL, 3) is also Unknown.
        for (std::size_t i = node.first; i < node.first + node.count; ++i) {
            const Value& item = filter_.constants_[i];
            if (item.isNull()) {
                result = Truth::Unknown;
                continue;
            }
            if (compareForSql(value, item) == 0) {
                result = Truth::True;
                break;
            }
        }
        if (!node.negated || result == Truth::Unknown)
            return result;
        return truthOf(result == Truth::False);
    }

private:
    // Stops at the first decisive child, so later children are never evaluated for that row and
    // any error they would throw is never raised.
    Truth combine(std::size_t first, std::size_t count, Truth decisive, Truth neutral) const {
        Truth result = neutral;
        for (std::size_t i = first; i < first + count; ++i) {
            const Truth term = filter_.evaluate(filter_.children_[i], row_);
            if (term == decisive)
                return decisive;
            if (term == Truth::Unknown)
                result = Truth::Unknown;
        }
        return result;
    }

    const CompiledFilter& filter_;
    const Row& row_;
};

// std::visit picks the NodeEvaluator overload for the stored node kind. Child nodes come back
// through this function recursively.
Truth CompiledFilter::evaluate(std::size_t index, const Row& row) const {
    return std::visit(NodeEvaluator(*this, row), nodes_[index]);
}

} // namespace kelvara::driver::sql
