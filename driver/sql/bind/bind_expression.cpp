// Expressions: names, grouped terms, aggregates, operators, calls and subqueries.
#include "driver/sql/bind/query_binder_impl.hpp"

#include "driver/core/text.hpp"
#include "driver/sql/jet/functions.hpp"
#include "driver/sql/jet/jet_values.hpp"

namespace kelvara::driver::sql::binding {

// Binds the expressions from index `from` to the end, in order; the IN list passes 1 so that its
// subject, operand 0, is not bound a second time as an item.
std::vector<BoundExprPtr> QueryBinder::bindAll(const std::vector<ast::ExprPtr>& exprs,
                                               const BindContext& context, std::size_t from) {
    std::vector<BoundExprPtr> bound;
    for (std::size_t i = from; i < exprs.size(); ++i)
        bound.push_back(bindExpr(*exprs[i], context));
    return bound;
}

// In a grouped SELECT, a GROUP BY expression or an aggregate is a column
// of the grouped row.
BoundExprPtr QueryBinder::bindGroupedTerm(const Expr& e, const BindContext& context,
                                          bool& matched) {
    // Every return below leaves `matched` true, and only the fall-through at the end clears it.
    // bindExpr therefore tells "bound here" apart from "bind normally" even though both paths can
    // return a pointer.
    matched = true;
    const Grouping& grouping = *context.grouping;
    // A term written like a GROUP BY expression is column i of the grouped row. Keys take the
    // first slots and aggregates follow them, as bindAggregate's slot arithmetic relies on.
    for (std::size_t i = 0; i < grouping.keyExprs->size(); ++i) {
        if (sameExpr(e, *(*grouping.keyExprs)[i]))
            return makeExpr(ColumnExpr{0, i}, (*grouping.keys)[i]->type);
    }
    // The column is resolved against the FROM rows, with grouping cleared so the lookup does not
    // re-enter grouped binding. It then matches a key that is a plain column of the same slot,
    // even when written differently.
    if (e.kind == Expr::Kind::Column) {
        // Orders.CustomerID in the list and CustomerID in GROUP BY are one.
        BindContext rows = context;
        rows.grouping = nullptr;
        const auto resolved = resolveName(e.qualifier, e.name, rows);
        const auto* column = resolved ? std::get_if<ColumnExpr>(&(*resolved)->node) : nullptr;
        // Only a column of this query's own FROM must be grouped; a name from an enclosing query
        // falls through and binds as an outer reference.
        if (column && column->outerLevel == 0) {
            for (std::size_t i = 0; i < grouping.keys->size(); ++i) {
                const auto* key = std::get_if<ColumnExpr>(&(*grouping.keys)[i]->node);
                if (key && key->outerLevel == 0 && key->slot == column->slot)
                    return makeExpr(ColumnExpr{0, i}, (*grouping.keys)[i]->type);
            }
            notAggregated(e.qualifier.empty() ? e.name : e.qualifier + "." + e.name);
        }
    }
    if (isAggregateCall(e))
        return bindAggregate(e, context);
    // Not a grouped term, so bindExpr binds it by kind. The operands of an operator or call come
    // back through bindExpr and are tested here again one by one.
    matched = false;
    return nullptr;
}

BoundExprPtr QueryBinder::bindAggregate(const Expr& e, const BindContext& context) {
    // Dereferenced unchecked: both callers reach here only after isAggregateCall(e) succeeded.
    const AggregateKind kind = *findAggregate(e.name);
    AggregateCall call;
    BindContext rows = context;
    rows.grouping = nullptr; // the argument reads the rows of FROM
    ExprType argumentType = ExprType::of(ColumnKind::Unsupported);
    if (e.star) {
        if (kind != AggregateKind::Count)
            throw DriverError(sqlstate::kSyntaxError, e.name + "(*) is not valid; only Count(*)");
        // Count(*) has no argument, so argumentType stays Unsupported for aggregateType.
        call.kind = AggregateKind::CountRows;
    } else {
        if (e.operands.size() != 1)
            throw DriverError(sqlstate::kSyntaxError, e.name + " takes one argument");
        if (containsAggregate(*e.operands.front()))
            throw DriverError(sqlstate::kSyntaxError,
                              "Cannot have an aggregate function inside another (" + e.name + ")");
        call.kind = kind;
        call.argument = bindExpr(*e.operands.front(), rows);
        argumentType = call.argument->type;
    }
    const ExprType type = aggregateType(call.kind, argumentType);
    // The new aggregate takes the slot after every key and every aggregate already registered.
    // With 2 keys and 1 aggregate it gets slot 3. The same aggregate written twice is registered
    // twice, since only GROUP BY expressions are matched by text above.
    const std::size_t slot = context.grouping->keys->size() + context.grouping->aggregates->size();
    context.grouping->aggregates->push_back(std::move(call));
    return makeExpr(ColumnExpr{0, slot}, type);
}

BoundExprPtr QueryBinder::bindExpr(const Expr& e, const BindContext& context) {
    // Level raises exprDepth_ on entry and lowers it on every exit, exceptions included. The
    // counter is thus the current nesting depth, and the 1001st nested level is refused before the
    // stack grows further.
    static constexpr int kMaxDepth = 1000;
    struct Level {
        int& depth;
        explicit Level(int& d) : depth(++d) {}
        ~Level() { --depth; }
        Level(const Level&) = delete;
        Level& operator=(const Level&) = delete;
    } level(exprDepth_);
    if (exprDepth_ > kMaxDepth)
        throw DriverError(sqlstate::kSyntaxError, "The statement is nested too deeply");
    // In a grouped SELECT, grouped terms are tried first. Outside one, any aggregate is refused,
    // for example Sum(x) in WHERE.
    if (context.grouping) {
        bool matched = false;
        if (auto grouped = bindGroupedTerm(e, context, matched); matched)
            return grouped;
    } else if (isAggregateCall(e)) {
        throw DriverError(sqlstate::kSyntaxError,
                          "Cannot have an aggregate function (" + e.name + ") here");
    }
    switch (e.kind) {
    case Expr::Kind::Literal:
        return literalExpr(e.literal);
    case Expr::Kind::Column:
    case Expr::Kind::QuotedName:
        return bindColumn(e, context);
    case Expr::Kind::Parameter:
        return bindParameter(e);
    case Expr::Kind::Unary: {
        auto operand = bindExpr(*e.operands[0], context);
        if (e.unary == ast::UnaryOp::Not)
            return makeExpr(NotExpr{std::move(operand)}, ExprType::of(ColumnKind::Bool));
        // Negation keeps the operand's type, except that Bool and Byte widen to Int16 and Text or
        // Memo is negated as Float64.
        ExprType type = operand->type;
        if (type.kind == ColumnKind::Bool || type.kind == ColumnKind::Byte)
            type = ExprType::of(ColumnKind::Int16, type.nullable);
        else if (type.kind == ColumnKind::Text || type.kind == ColumnKind::Memo)
            type = ExprType::of(ColumnKind::Float64, type.nullable);
        return makeExpr(NegateExpr{std::move(operand)}, type);
    }
    case Expr::Kind::Binary:
        return bindBinary(e, context);
    case Expr::Kind::IsNull:
        // IsNull yields a non-nullable Bool, since it is true or false even for a null operand.
        return makeExpr(IsNullExpr{bindExpr(*e.operands[0], context), e.negated},
                        ExprType::of(ColumnKind::Bool, false));
    case Expr::Kind::Like: {
        LikeExpr like;
        like.subject = bindExpr(*e.operands[0], context);
        like.pattern = bindExpr(*e.operands[1], context);
        like.negated = e.negated;
        // checkLike may throw before anything is built. A constant text pattern is compiled once
        // here; a pattern from a column or parameter leaves `compiled` empty.
        checkLike(*e.operands[0], *like.subject, *e.operands[1], *like.pattern);
        if (const auto* constant = std::get_if<ConstantExpr>(&like.pattern->node);
            constant && constant->value.type == Value::Type::Text)
            like.compiled = std::make_shared<LikePattern>(constant->value.bytes);
        return makeExpr(std::move(like), ExprType::of(ColumnKind::Bool));
    }
    case Expr::Kind::InList: {
        InListExpr in;
        in.subject = bindExpr(*e.operands[0], context);
        in.items = bindAll(e.operands, context, 1);
        in.negated = e.negated;
        // Each item is checked as if written `subject = item`. Items start at operand 1, hence i +
        // 1.
        for (std::size_t i = 0; i < in.items.size(); ++i)
            checkComparison(*e.operands[0], *in.subject, *e.operands[i + 1], *in.items[i]);
        return makeExpr(std::move(in), ExprType::of(ColumnKind::Bool));
    }
    case Expr::Kind::Between: {
        BetweenExpr between;
        between.subject = bindExpr(*e.operands[0], context);
        between.low = bindExpr(*e.operands[1], context);
        between.high = bindExpr(*e.operands[2], context);
        between.negated = e.negated;
        checkBetween(*e.operands[0], *between.subject, *e.operands[1], *between.low,
                     *e.operands[2], *between.high);
        return makeExpr(std::move(between), ExprType::of(ColumnKind::Bool));
    }
    case Expr::Kind::InQuery:
    case Expr::Kind::Exists:
    case Expr::Kind::Subquery:
        return bindSubquery(e, context);
    case Expr::Kind::Call:
        return bindCall(e, context);
    }
    return literalExpr(Literal{});
}

namespace {

// The type of a run of + (a + b + c ...), its operands added from the left.
void foldRunType(const BoundExpr& expr, std::optional<ExprType>& type) {
    // A run of + linked by runLink, such as a + b + c, is flattened to its leaves. The type is
    // then folded left to right over them: t = a, t = add(t, b), t = add(t, c).
    if (const auto* add = std::get_if<ArithmeticExpr>(&expr.node); add && add->runLink) {
        foldRunType(*add->left, type);
        foldRunType(*add->right, type);
        return;
    }
    type = type ? arithmeticType(ast::BinaryOp::Add, *type, expr.type) : expr.type;
}

} // namespace

BoundExprPtr QueryBinder::bindBinary(const Expr& e, const BindContext& context) {
    auto left = bindExpr(*e.operands[0], context);
    auto right = bindExpr(*e.operands[1], context);
    switch (e.binary) {
    case ast::BinaryOp::Compare:
        // A parameter of unknown type takes the other side's type, in both directions.
        // checkComparison then may throw or rewrite a literal side to the column's form, and this
        // must happen before both sides are moved into the CompareExpr.
        inferParameterType(*left, right->type);
        inferParameterType(*right, left->type);
        checkComparison(*e.operands[0], *left, *e.operands[1], *right);
        return makeExpr(CompareExpr{e.compare, std::move(left), std::move(right)},
                        ExprType::of(ColumnKind::Bool));
    case ast::BinaryOp::And:
    case ast::BinaryOp::Or:
    case ast::BinaryOp::Xor:
    case ast::BinaryOp::Eqv:
    case ast::BinaryOp::Imp:
        return makeExpr(LogicalExpr{e.binary, std::move(left), std::move(right)},
                        ExprType::of(ColumnKind::Bool));
    default: {
        ExprType type = arithmeticType(e.binary, left->type, right->type);
        // For + the pairwise type from 536 is replaced by the type folded over the whole run, left
        // leaves first. `folded` is always set, because each side contributes at least one leaf.
        if (e.binary == ast::BinaryOp::Add) {
            std::optional<ExprType> folded;
            foldRunType(*left, folded);
            foldRunType(*right, folded);
            type = *folded;
        }
        return makeExpr(ArithmeticExpr{e.binary, std::move(left), std::move(right), e.runLink},
                        type);
    }
    }
}

BoundExprPtr QueryBinder::bindCall(const Expr& e, const BindContext& context) {
    const Function* function = findFunction(e.name);
    if (!function)
        throw DriverError(sqlstate::kSyntaxError,
                          "Undefined function '" + e.name + "' in expression");
    const auto count = static_cast<int>(e.operands.size());
    // A negative maxArgs means no upper limit. A star is refused for every function here, since
    // Count(*) is handled as an aggregate before this point.
    if (e.star || count < function->minArgs ||
        (function->maxArgs >= 0 && count > function->maxArgs))
        throw DriverError(sqlstate::kSyntaxError,
                          "Wrong number of arguments used with function '" + e.name +
                              "' in query expression");
    CallExpr call;
    call.function = function;
    call.args = bindAll(e.operands, context);
    std::vector<ExprType> types;
    for (const auto& arg : call.args)
        types.push_back(arg->type);
    // The result type is computed from the real arguments before anything is appended. A
    // wantsKinds function then receives, after its N arguments, N Int32 constants holding each
    // argument's ColumnKind, so f(a, b) is called with 4 values.
    const ExprType type = function->type(types);
    if (function->wantsKinds) {
        for (const ExprType& argument : types)
            call.args.push_back(makeExpr(ConstantExpr{Value::ofInteger(static_cast<int>(argument.kind))},
                                         ExprType::of(ColumnKind::Int32, false)));
    }
    return makeExpr(std::move(call), type);
}

BoundExprPtr QueryBinder::bindSubquery(const Expr& e, const BindContext& context) {
    if (context.grouping)
        throw DriverError(sqlstate::kSyntaxError,
                          "Subqueries in the select list or HAVING of a grouped query are "
                          "not supported by this driver");
    // The subquery is bound with this query's scope as its outer scope. Names it cannot find
    // locally resolve outward with a level above 0, which is what marks it correlated.
    LogicalQuery inner = bindQuery(*e.query, context.scope);
    SubqueryExpr subquery;
    subquery.correlated = inner.correlated;
    // EXISTS may select any number of columns. IN and scalar subqueries must give exactly one
    // column, whose type is the first column's.
    ExprType type = inner.columns.empty() ? ExprType::of(ColumnKind::Unsupported)
                                          : inner.columns.front().type;
    if (e.kind != Expr::Kind::Exists && inner.columns.size() != 1)
        throw DriverError(sqlstate::kSyntaxError,
                          "You have written a subquery that can return more than one field");
    subquery.query = std::make_shared<LogicalQuery>(std::move(inner));
    switch (e.kind) {
    case Expr::Kind::Exists:
        subquery.use = SubqueryExpr::Use::Exists;
        type = ExprType::of(ColumnKind::Bool);
        break;
    case Expr::Kind::InQuery:
        subquery.use = SubqueryExpr::Use::In;
        subquery.subject = bindExpr(*e.operands[0], context);
        subquery.negated = e.negated;
        type = ExprType::of(ColumnKind::Bool);
        break;
    default:
        subquery.use = SubqueryExpr::Use::Scalar;
        // A scalar subquery can return no row, so its value is nullable whatever its column is.
        type.nullable = true;
        break;
    }
    return makeExpr(std::move(subquery), type);
}

BoundExprPtr QueryBinder::bindColumn(const Expr& e, const BindContext& context) {
    // Lookup order: a column of FROM or of an enclosing query, then a quoted name as text, then a
    // select-list alias, then an undeclared parameter inside a saved query, else an error.
    if (auto resolved = resolveName(e.qualifier, e.name, context))
        return std::move(*resolved);
    // "text" in a condition: Access reads a string where no column has the name.
    if (e.kind == Expr::Kind::QuotedName)
        return makeExpr(ConstantExpr{Value::ofText(e.name)}, ExprType::of(ColumnKind::Text, false));
    // An alias of the select list, as Jet allows in WHERE and expressions.
    if (e.qualifier.empty() && context.select && context.expanding &&
        !context.expanding->count(foldText(e.name))) {
        for (const ast::SelectItem& item : context.select->items) {
            if (!item.alias.empty() && equalText(item.alias, e.name) && item.expr) {
                // The alias stays in `expanding` while its expression is bound. With `x+1 AS y,
                // y+1 AS x`, reaching x again inside its own expansion skips the alias search
                // instead of recursing forever.
                context.expanding->insert(foldText(e.name));
                auto bound = bindExpr(*item.expr, context);
                context.expanding->erase(foldText(e.name));
                return bound;
            }
        }
    }
    // Inside a saved query an unknown name is a parameter the client must bind, not an error.
    if (savedQueryDepth_ > 0)
        return bindUndeclaredParameter(e);
    columnNotFound(e.qualifier, e.name, onlyTableOf(context.scope));
}

// A name in this query's FROM, or, for a correlated subquery, in the FROM of
// a query around it. Ambiguous names are an error, as in Access.
std::optional<BoundExprPtr> QueryBinder::resolveName(const std::string& qualifier,
                                                     const std::string& name,
                                                     const BindContext& context) {
    // level is 0 for this query and grows by one for each enclosing query searched.
    std::size_t level = 0;
    for (const Scope* scope = context.scope; scope; scope = scope->outer, ++level) {
        const ScopeColumn* found = nullptr;
        for (const ScopeColumn& column : scope->columns) {
            if (!equalText(column.name, name) ||
                (!qualifier.empty() && !equalText(column.table, qualifier)))
                continue;
            // A name found twice is ambiguous only across different tables; a second match from
            // the same table replaces the first.
            if (found && !equalText(found->table, column.table))
                throw DriverError(sqlstate::kSyntaxError,
                                  "The specified field '" + name +
                                      "' could refer to more than one table listed in the FROM "
                                      "clause of your SQL statement");
            found = &column;
        }
        // The first scope with a match wins, so a name in this query hides the same name in an
        // enclosing one.
        if (!found)
            continue;
        if (found->used)
            (*found->used)[found->tableColumn] = true;
        // Every scope between this one and the one that supplied the name is flagged, which makes
        // each of those subqueries correlated.
        for (const Scope* inner = context.scope; inner != scope; inner = inner->outer)
            inner->referencesOuter = true;
        ExprType type = found->type;
        // fromTable is set only for a column whose table tracks use. checkComparison's type checks
        // judge column sides only when it is set.
        type.fromTable = found->used != nullptr;
        return makeExpr(ColumnExpr{level, found->slot}, type);
    }
    return std::nullopt;
}

} // namespace kelvara::driver::sql::binding
