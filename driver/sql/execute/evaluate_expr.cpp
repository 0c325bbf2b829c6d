// Evaluates bound expressions over a row. Conditions use SQL's three-valued
// logic: a comparison with Null is Unknown (returned as Null), NOT Unknown
// is Unknown, False AND Unknown is False, True OR Unknown is True.

#include "driver/sql/execute/evaluate_expr.hpp"

#include "driver/core/error.hpp"
#include "driver/core/sqlstate.hpp"
#include "driver/core/statement_stop.hpp"
#include "driver/sql/execute/in_list_set.hpp"
#include "driver/sql/execute/spill_file.hpp"
#include "driver/sql/jet/functions.hpp"
#include "driver/sql/jet/jet_values.hpp"

#include <cmath>

namespace kelvara::driver::sql {
namespace {

// -1 Unknown, 0 False, 1 True as a value: Null, False, True.
Value truthValue(int truth) {
    return truth < 0 ? Value{} : Value::ofBool(truth == 1);
}

int compareTruth(CompareOp op, const Value& a, const Value& b) {
    if (a.isNull() || b.isNull())
        return -1;
    return applyOp(op, compareForSql(a, b)) ? 1 : 0;
}

// x IN (a, b) is x = a OR x = b: True when one is equal, Unknown when none
// is but a Null took part, False otherwise; NOT IN the opposite.
template <class Values> Value membership(const Value& subject, const Values& values, bool negated) {
    if (subject.isNull())
        return {};
    int result = 0;
    for (const Value& item : values) {
        const int truth = compareTruth(CompareOp::Equal, subject, item);
        if (truth == 1) {
            result = 1;
            break;
        }
        if (truth < 0)
            result = -1;
    }
    return truthValue(negated && result >= 0 ? 1 - result : result);
}

class Evaluator {
public:
    explicit Evaluator(const EvalContext& context) : context_(context) {}

    Value operator()(const ConstantExpr& e) const { return e.value; }

    Value operator()(const ColumnExpr& e) const {
        const EvalContext* context = &context_;
        for (std::size_t i = 0; i < e.outerLevel; ++i)
            context = context->outer;
        return (*context->row)[e.slot];
    }

    Value operator()(const ParameterExpr& e) const {
        if (context_.parameters == nullptr || e.index >= context_.parameters->size())
            throw DriverError(sqlstate::kWrongParameterCount,
                              "The statement needs a value for parameter " +
                                  std::to_string(e.index + 1));
        return (*context_.parameters)[e.index];
    }

    Value operator()(const NegateExpr& e) const { return negate(evaluate(*e.operand, context_)); }

    Value operator()(const NotExpr& e) const {
        const int truth = truthOfValue(evaluate(*e.operand, context_));
        return truth < 0 ? Value{} : Value::ofBool(truth == 0);
    }

    Value operator()(const ArithmeticExpr& e) const {
        if (e.op == ast::BinaryOp::Add && (isRunLink(*e.left) || isRunLink(*e.right))) {
            Value sum;
            bool first = true;
            addRun(*e.left, sum, first);
            addRun(*e.right, sum, first);
            return sum;
        }
        return arithmetic(e.op, evaluate(*e.left, context_), evaluate(*e.right, context_));
    }

    static bool isRunLink(const BoundExpr& expr) {
        const auto* add = std::get_if<ArithmeticExpr>(&expr.node);
        return add && add->runLink;
    }

    // Adds the operands of a balanced run of + from the left, as Jet adds
    // a + b + c: ((a + b) + c).
    void addRun(const BoundExpr& expr, Value& sum, bool& first) const {
        if (isRunLink(expr)) {
            const auto& add = std::get<ArithmeticExpr>(expr.node);
            addRun(*add.left, sum, first);
            addRun(*add.right, sum, first);
            return;
        }
        Value term = evaluate(expr, context_);
        sum = first ? std::move(term) : arithmetic(ast::BinaryOp::Add, sum, term);
        first = false;
    }

    Value operator()(const CompareExpr& e) const {
        return truthValue(compareTruth(e.op, evaluate(*e.left, context_),
                                       evaluate(*e.right, context_)));
    }

    Value operator()(const LogicalExpr& e) const {
        const int left = truthOfValue(evaluate(*e.left, context_));
        // AND and OR stop at a deciding left side, as Jet does; so does IMP
        // after False (False implies anything).
        if (e.op == ast::BinaryOp::And && left == 0)
            return Value::ofBool(false);
        if ((e.op == ast::BinaryOp::Or && left == 1) || (e.op == ast::BinaryOp::Imp && left == 0))
            return Value::ofBool(true);
        const int right = truthOfValue(evaluate(*e.right, context_));
        switch (e.op) {
        case ast::BinaryOp::And:
            return truthValue(right == 0 ? 0 : (left < 0 || right < 0 ? -1 : 1));
        case ast::BinaryOp::Or:
            return truthValue(right == 1 ? 1 : (left < 0 || right < 0 ? -1 : 0));
        case ast::BinaryOp::Xor:
            return truthValue(left < 0 || right < 0 ? -1 : (left != right ? 1 : 0));
        case ast::BinaryOp::Imp: // Null IMP True is True, Null IMP False Unknown
            return truthValue(right == 1 ? 1 : (left < 0 || right < 0 ? -1 : 0));
        default: // Eqv
            return truthValue(left < 0 || right < 0 ? -1 : (left == right ? 1 : 0));
        }
    }

    Value operator()(const IsNullExpr& e) const {
        return Value::ofBool(evaluate(*e.operand, context_).isNull() != e.negated);
    }

    Value operator()(const LikeExpr& e) const {
        const Value subject = evaluate(*e.subject, context_);
        if (subject.isNull())
            return {};
        const std::string text = subject.type == Value::Type::Text ? subject.bytes : toText(subject);
        if (e.compiled)
            return Value::ofBool(e.compiled->matches(text) != e.negated);
        const Value pattern = evaluate(*e.pattern, context_);
        if (pattern.isNull())
            return {};
        return Value::ofBool(LikePattern(toText(pattern)).matches(text) != e.negated);
    }

    Value operator()(const InListExpr& e) const {
        const Value subject = evaluate(*e.subject, context_);
        if (subject.isNull())
            return {};
        if (const InListSet* set = constantSet(e)) {
            if (const auto truth = set->find(subject))
                return truthValue(e.negated && *truth >= 0 ? 1 - *truth : *truth);
        }
        std::vector<Value> items;
        items.reserve(e.items.size());
        for (const BoundExprPtr& item : e.items)
            items.push_back(evaluate(*item, context_));
        return membership(subject, items, e.negated);
    }

    // Access accepts the bounds in either order: BETWEEN 10 AND 1 is
    // BETWEEN 1 AND 10.
    Value operator()(const BetweenExpr& e) const {
        const Value subject = evaluate(*e.subject, context_);
        Value low = evaluate(*e.low, context_);
        Value high = evaluate(*e.high, context_);
        if (subject.isNull() || low.isNull() || high.isNull())
            return {};
        if (compareForSql(low, high) > 0)
            std::swap(low, high);
        const bool inside = compareForSql(subject, low) >= 0 && compareForSql(subject, high) <= 0;
        return Value::ofBool(inside != e.negated);
    }

    Value operator()(const SubqueryExpr& e) const {
        switch (e.use) {
        case SubqueryExpr::Use::Exists:
            return Value::ofBool(!subqueryValues(e, 1).empty());
        case SubqueryExpr::Use::Scalar: {
            const std::vector<Value>& values = subqueryValues(e, 2);
            if (values.size() > 1)
                throw DriverError(sqlstate::kGeneralError,
                                  "At most one record can be returned by this subquery");
            return values.empty() ? Value{} : values.front();
        }
        case SubqueryExpr::Use::In:
            break;
        }
        const Value subject = evaluate(*e.subject, context_);
        if (subject.isNull())
            return {};
        return membership(subject, subqueryValues(e, 0), e.negated);
    }

    Value operator()(const CallExpr& e) const {
        const Function& function = *e.function;
        switch (function.form) {
        case FunctionForm::IIf:
            return evaluate(*e.args[truthOfValue(evaluate(*e.args[0], context_)) == 1 ? 1 : 2],
                            context_);
        case FunctionForm::Switch:
            // Switch(condition, value, condition, value...): the first true one.
            for (std::size_t i = 0; i + 1 < e.args.size(); i += 2) {
                if (truthOfValue(evaluate(*e.args[i], context_)) == 1)
                    return evaluate(*e.args[i + 1], context_);
            }
            return {};
        case FunctionForm::Choose: {
            const Value index = evaluate(*e.args[0], context_);
            if (index.isNull())
                return {};
            const double position = std::trunc(toDouble(numericOperand(index)));
            if (position < 1 || position >= static_cast<double>(e.args.size()))
                return {};
            return evaluate(*e.args[static_cast<std::size_t>(position)], context_);
        }
        case FunctionForm::Nz: {
            Value value = evaluate(*e.args[0], context_);
            if (!value.isNull())
                return value;
            return e.args.size() > 1 ? evaluate(*e.args[1], context_) : Value::ofText({});
        }
        case FunctionForm::Plain:
            break;
        }
        std::vector<Value> args;
        args.reserve(e.args.size());
        for (const BoundExprPtr& arg : e.args) {
            args.push_back(evaluate(*arg, context_));
            if (args.back().isNull() && !function.takesNull)
                return {};
        }
        return function.call(args);
    }

private:
    // The hash table of a list the planner numbered for one, made at its
    // first use in the execution.
    const InListSet* constantSet(const InListExpr& e) const {
        if (!e.hashed || !context_.lists || *e.hashed >= context_.lists->size())
            return nullptr;
        std::shared_ptr<const InListSet>& set = (*context_.lists)[*e.hashed];
        if (!set) {
            std::vector<const Value*> values;
            for (const BoundExprPtr& item : e.items)
                values.push_back(&std::get<ConstantExpr>(item->node).value);
            set = std::make_shared<const InListSet>(values);
        }
        return set.get();
    }

    // The values of the subquery's first column for the current outer row;
    // an uncorrelated subquery is run once. `limit` stops early (0: all).
    const std::vector<Value>& subqueryValues(const SubqueryExpr& e, std::size_t limit) const {
        if (!context_.subqueries || e.number >= context_.subqueries->size())
            throw DriverError(sqlstate::kGeneralError, "A subquery was not planned");
        SubqueryRun& run = (*context_.subqueries)[e.number];
        if (run.values && !e.correlated)
            return *run.values;
        std::vector<Value> values;
        std::size_t bytes = 0;
        MemoryHold held;
        RowSource& rows = *run.rows;
        rows.open(context_);
        while (rows.next()) {
            values.push_back(rows.row().empty() ? Value::ofBool(true) : rows.row().front());
            bytes += footprint(values.back());
            held.require(bytes, "The values of a subquery");
            if (e.correlated && limit != 0 && values.size() >= limit)
                break;
        }
        run.values = std::move(values);
        run.held = std::move(held);
        return *run.values;
    }

    const EvalContext& context_;
};

} // namespace

Value evaluate(const BoundExpr& expr, const EvalContext& context) {
    checkStop();
    return std::visit(Evaluator(context), expr.node);
}

bool holds(const BoundExpr& expr, const EvalContext& context) {
    return truthOfValue(evaluate(expr, context)) == 1;
}

} // namespace kelvara::driver::sql
