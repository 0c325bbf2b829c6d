#pragma once

// The binder's own parts, shared by its files: the scopes names resolve in,
// the state of one statement's binding (QueryBinder) and small helpers.
// query_binder.cpp binds statements, SELECTs and FROM; bind_select_list.cpp
// the select list and ORDER BY; bind_expression.cpp expressions and names.

#include "driver/core/error.hpp"
#include "driver/core/sqlstate.hpp"
#include "driver/core/text.hpp"
#include "driver/sql/bind/query_binder.hpp"
#include "driver/sql/jet/jet_values.hpp"

#include <set>

namespace kelvara::driver::sql::binding {

using ast::Expr;

// A column a name can resolve to.
struct ScopeColumn {
    std::string table; // the alias, or the table or query name
    std::string name;
    ExprType type;
    std::size_t slot = 0;
    std::string sourceTable;
    bool autoNumber = false;
    std::vector<bool>* used = nullptr; // the table's read flags
    std::size_t tableColumn = 0;
};

struct Scope {
    std::vector<ScopeColumn> columns;
    const Scope* outer = nullptr;
    mutable bool referencesOuter = false;
};

// While the select list, HAVING and ORDER BY of a grouped SELECT are bound,
// expressions read the grouped row: group keys, then aggregates.
struct Grouping {
    const std::vector<const Expr*>* keyExprs = nullptr;
    std::vector<BoundExprPtr>* keys = nullptr;
    std::vector<AggregateCall>* aggregates = nullptr;
};

struct BindContext {
    const Scope* scope = nullptr;
    const Grouping* grouping = nullptr; // null: rows of FROM
    const ast::Select* select = nullptr; // for aliases of the select list
    std::set<std::string>* expanding = nullptr; // aliases being expanded
};

// "Unknown column 'Nmae'", and " in table 'Orders'" when FROM holds
// one table (`table` not empty).
[[noreturn]] inline void columnNotFound(const std::string& qualifier, const std::string& name,
                                        const std::string& table = {}) {
    throw DriverError(sqlstate::kColumnNotFound,
                      "Unknown column '" + (qualifier.empty() ? name : qualifier + "." + name) +
                          "'" + (table.empty() ? "" : " in table '" + table + "'"));
}

// The table a scope's columns all come from, when its FROM is one table;
// empty otherwise.
inline std::string onlyTableOf(const Scope* scope) {
    if (!scope || scope->columns.empty() || !scope->columns.front().used)
        return {};
    for (const ScopeColumn& column : scope->columns) {
        if (column.used != scope->columns.front().used)
            return {};
    }
    return scope->columns.front().sourceTable;
}

[[noreturn]] inline void notAggregated(const std::string& what) {
    throw DriverError(sqlstate::kSyntaxError,
                      "You tried to execute a query that does not include the specified expression '" +
                          what + "' as part of an aggregate function");
}

inline ExprType typeOfColumn(const ColumnInfo& info) {
    ExprType type;
    type.kind = info.kind;
    type.maxLength = info.maxLength;
    type.precision = info.precision;
    type.scale = info.scale;
    type.nullable = info.nullable;
    return type;
}

// Literals: whole numbers are Long while they fit (Jet reads larger ones
// as Double); a number written with a decimal point is a Decimal, exact as
// written (0.1 + 0.2 is 0.3), unless it has an exponent or more digits than
// a Decimal holds, which make it a Double; True is -1.
inline BoundExprPtr literalExpr(const Literal& literal) {
    switch (literal.kind) {
    case Literal::Kind::Null:
        return makeExpr(ConstantExpr{}, ExprType::of(ColumnKind::Unsupported));
    case Literal::Kind::Number: {
        const ExactNumber& n = literal.number;
        if (n.exponent >= 0) {
            const IntegerThreshold whole = integerThreshold(n, 0);
            if (whole.kind == IntegerThreshold::Kind::Exact && whole.floor >= INT32_MIN &&
                whole.floor <= INT32_MAX)
                return makeExpr(ConstantExpr{Value::ofInteger(whole.floor)},
                                ExprType::of(ColumnKind::Int32, false));
        }
        const bool exponentWritten = literal.text.find_first_of("eE") != std::string::npos;
        if (n.exponent < 0 && !exponentWritten && n.exponent >= -28 &&
            n.magnitude < (UInt128{1} << 96)) {
            ExprType type = ExprType::of(ColumnKind::Numeric, false);
            type.precision = 28;
            type.scale = static_cast<std::uint8_t>(-n.exponent);
            return makeExpr(ConstantExpr{decimalValue(n)}, type);
        }
        return makeExpr(ConstantExpr{Value::ofFloat64(exactToDouble(n))},
                        ExprType::of(ColumnKind::Float64, false));
    }
    case Literal::Kind::String:
        return makeExpr(ConstantExpr{Value::ofText(literal.text)},
                        ExprType::of(ColumnKind::Text, false));
    case Literal::Kind::DateTime:
        return makeExpr(ConstantExpr{Value::ofDateTime(literal.days)},
                        ExprType::of(ColumnKind::DateTime, false));
    case Literal::Kind::Bool:
        return makeExpr(ConstantExpr{Value::ofBool(literal.boolean)},
                        ExprType::of(ColumnKind::Bool, false));
    case Literal::Kind::Guid: {
        Value value;
        value.type = Value::Type::Guid;
        value.guid = literal.guid;
        return makeExpr(ConstantExpr{value}, ExprType::of(ColumnKind::Guid, false));
    }
    }
    return makeExpr(ConstantExpr{}, ExprType::of(ColumnKind::Unsupported));
}

inline bool isNumberKind(ColumnKind kind) {
    switch (kind) {
    case ColumnKind::Bool:
    case ColumnKind::Byte:
    case ColumnKind::Int16:
    case ColumnKind::Int32:
    case ColumnKind::Money:
    case ColumnKind::Float32:
    case ColumnKind::Float64:
    case ColumnKind::Numeric:
        return true;
    default:
        return false;
    }
}

// A UNION column of two SELECTs: the wider number, text (a memo when either
// is one), or a Variant when the kinds do not go together.
inline ExprType unionType(const ExprType& a, const ExprType& b) {
    ExprType type = a;
    if (a.kind != b.kind) {
        const bool texts = (a.kind == ColumnKind::Text || a.kind == ColumnKind::Memo) &&
                           (b.kind == ColumnKind::Text || b.kind == ColumnKind::Memo);
        if (isNumberKind(a.kind) && isNumberKind(b.kind))
            type = arithmeticType(ast::BinaryOp::Add, a, b);
        else if (texts)
            type = ExprType::of(ColumnKind::Memo);
        else
            type = ExprType::of(ColumnKind::Unsupported);
    }
    type.maxLength = std::max(a.maxLength, b.maxLength);
    type.nullable = a.nullable || b.nullable;
    return type;
}

inline bool sameLiteral(const Literal& a, const Literal& b) {
    return a.kind == b.kind && a.text == b.text && a.boolean == b.boolean;
}

// Whether two parsed expressions are written the same (names without
// regard to case): how a select-list expression finds its GROUP BY key.
inline bool sameExpr(const Expr& a, const Expr& b) {
    if (a.kind != b.kind || a.binary != b.binary || a.compare != b.compare ||
        a.unary != b.unary || a.negated != b.negated || a.star != b.star ||
        a.operands.size() != b.operands.size() || a.query || b.query)
        return false;
    if (!equalText(a.name, b.name) || !equalText(a.qualifier, b.qualifier))
        return false;
    if (a.kind == Expr::Kind::Literal && !sameLiteral(a.literal, b.literal))
        return false;
    for (std::size_t i = 0; i < a.operands.size(); ++i) {
        if (!sameExpr(*a.operands[i], *b.operands[i]))
            return false;
    }
    return true;
}

inline bool isAggregateCall(const Expr& e) {
    return e.kind == Expr::Kind::Call && findAggregate(e.name).has_value();
}

// Whether an aggregate appears in the expression (not counting subqueries).
inline bool containsAggregate(const Expr& e) {
    if (isAggregateCall(e))
        return true;
    for (const auto& operand : e.operands) {
        if (containsAggregate(*operand))
            return true;
    }
    return false;
}

// Criteria whose sides can never be compared (a Text column with a number,
// say) throw DriverError 22018 naming both; a number compared with a Single
// column takes the Single's form (bind_criteria.cpp).
void checkComparison(const Expr& left, BoundExpr& boundLeft, const Expr& right,
                     BoundExpr& boundRight);
void checkBetween(const Expr& subject, BoundExpr& boundSubject, const Expr& low, BoundExpr& boundLow,
                  const Expr& high, BoundExpr& boundHigh);
void checkLike(const Expr& subject, const BoundExpr& boundSubject, const Expr& pattern,
               const BoundExpr& boundPattern);

class QueryBinder {
public:
    explicit QueryBinder(NameSource& names) : names_(names) {}

    LogicalQuery bindStatement(const ast::Statement& statement);

private:
    LogicalQuery bindQuery(const ast::Query& query, const Scope* outer);
    LogicalSelect bindSelect(const ast::Select& select, const Scope* outer,
                             const std::vector<ast::OrderItem>* orderBy,
                             std::vector<ResultColumnInfo>& columns, bool& referencesOuter);
    std::unique_ptr<LogicalFrom> bindFrom(const ast::TableRef& ref, Scope& scope);
    std::unique_ptr<LogicalFrom> bindNamed(const ast::TableRef& ref, Scope& scope);
    std::unique_ptr<LogicalFrom> bindDerived(const ast::Query& query, const std::string& label,
                                             Scope& scope);
    void bindSelectList(const ast::Select& select, const BindContext& context,
                        LogicalSelect& out, std::vector<ResultColumnInfo>& columns);
    void bindOrder(const std::vector<ast::OrderItem>& orderBy, const BindContext& context,
                   LogicalSelect& out, const std::vector<ResultColumnInfo>& columns);

    BoundExprPtr bindExpr(const Expr& e, const BindContext& context);
    BoundExprPtr bindColumn(const Expr& e, const BindContext& context);
    BoundExprPtr bindGroupedTerm(const Expr& e, const BindContext& context, bool& matched);
    BoundExprPtr bindAggregate(const Expr& e, const BindContext& context);
    BoundExprPtr bindBinary(const Expr& e, const BindContext& context);
    BoundExprPtr bindCall(const Expr& e, const BindContext& context);
    BoundExprPtr bindSubquery(const Expr& e, const BindContext& context);
    std::vector<BoundExprPtr> bindAll(const std::vector<ast::ExprPtr>& exprs,
                                      const BindContext& context, std::size_t from = 0);

    std::optional<BoundExprPtr> resolveName(const std::string& qualifier, const std::string& name,
                                            const BindContext& context);

    BoundExprPtr bindParameter(const Expr& e);
    BoundExprPtr bindUndeclaredParameter(const Expr& e);
    void inferParameterType(const BoundExpr& maybeParameter, const ExprType& other);

    NameSource& names_;
    int savedQueryDepth_ = 0;
    std::optional<std::string> crosstab_; // LogicalQuery::crosstab
    // Levels of bindExpr under way: subqueries, saved queries and aliases
    // of the select list expand inside one another, each within the
    // parser's limit, so their sum is bounded here.
    int exprDepth_ = 0;
    // The statement's parameters; a saved query's markers map into them
    // from parameterBase_ through markerMap_.
    std::vector<ExprType> parameterTypes_;
    std::vector<std::string> parameterNames_;
    std::size_t parameterBase_ = 0;
    const std::vector<std::size_t>* markerMap_ = nullptr;
};

} // namespace kelvara::driver::sql::binding
