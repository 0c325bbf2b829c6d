// Resolves a parsed Jet SELECT: names against the FROM tables (and, for
// correlated subqueries, against the queries around them), functions
// against the function list, aggregates apart from the expressions around
// them, and the name and type of every result column as Access gives them.

#include "driver/sql/bind/query_binder_impl.hpp"

#include "driver/core/text.hpp"
#include "driver/sql/jet/jet_values.hpp"

namespace kelvara::driver::sql {
namespace binding {

LogicalQuery QueryBinder::bindStatement(const ast::Statement& statement) {
    parameterTypes_.assign(statement.parameterCount, ExprType::of(ColumnKind::Unsupported));
    parameterNames_.assign(statement.parameterCount, std::string());
    LogicalQuery query = bindQuery(statement.query, nullptr);
    query.crosstab = std::move(crosstab_);
    query.parameterTypes = std::move(parameterTypes_);
    query.parameterNames = std::move(parameterNames_);
    return query;
}

BoundExprPtr QueryBinder::bindParameter(const Expr& e) {
    std::size_t index = e.parameter;
    if (markerMap_) {
        if (e.parameter >= markerMap_->size())
            throw DriverError(sqlstate::kGeneralError, "A saved query's parameters do not match "
                                                       "its statement");
        index = parameterBase_ + (*markerMap_)[e.parameter];
    }
    if (index >= parameterTypes_.size())
        throw DriverError(sqlstate::kGeneralError, "Parameter marker out of range");
    return makeExpr(ParameterExpr{index}, parameterTypes_[index]);
}

// In a saved query, a name that is neither a column nor an alias is a
// parameter nobody declared, as Access asks for a value for it
// ("[Enter date]"). Each name is one parameter however often it is used,
// numbered after those the query declares in the order the binder meets
// them: each SELECT's FROM, WHERE, then its select list.
BoundExprPtr QueryBinder::bindUndeclaredParameter(const Expr& e) {
    const std::string name = e.qualifier.empty() ? e.name : e.qualifier + "." + e.name;
    std::size_t index = parameterBase_;
    while (index < parameterNames_.size() && !equalText(parameterNames_[index], name))
        ++index;
    if (index == parameterNames_.size()) {
        parameterTypes_.push_back(ExprType::of(ColumnKind::Unsupported));
        parameterNames_.push_back(name);
    }
    return makeExpr(ParameterExpr{index}, parameterTypes_[index]);
}

// A marker compared with a column takes the column's type, for SQLDescribeParam.
void QueryBinder::inferParameterType(const BoundExpr& maybeParameter, const ExprType& other) {
    const auto* parameter = std::get_if<ParameterExpr>(&maybeParameter.node);
    if (!parameter || other.kind == ColumnKind::Unsupported)
        return;
    ExprType& type = parameterTypes_[parameter->index];
    if (type.kind == ColumnKind::Unsupported) {
        type = other;
        type.nullable = true;
    }
}

LogicalQuery QueryBinder::bindQuery(const ast::Query& query, const Scope* outer) {
    LogicalQuery result;
    const bool isUnion = query.selects.size() > 1;
    bool referencesOuter = false;
    for (std::size_t i = 0; i < query.selects.size(); ++i) {
        std::vector<ResultColumnInfo> columns;
        result.selects.push_back(bindSelect(query.selects[i], outer,
                                            isUnion ? nullptr : &query.orderBy, columns,
                                            referencesOuter));
        if (i == 0) {
            result.columns = std::move(columns);
        } else if (columns.size() != result.columns.size()) {
            throw DriverError(sqlstate::kSyntaxError,
                              "The number of columns in the two selected tables or queries of a "
                              "union query do not match");
        } else {
            for (std::size_t c = 0; c < columns.size(); ++c)
                result.columns[c].type = unionType(result.columns[c].type, columns[c].type);
        }
    }
    result.unionAll = query.unionAll;
    result.correlated = referencesOuter;
    if (!isUnion)
        return result;
    // ORDER BY of a UNION names result columns, by name or number.
    for (const ast::OrderItem& item : query.orderBy) {
        SortKey key;
        key.descending = item.descending;
        const Expr& e = *item.expr;
        bool found = false;
        if (e.kind == Expr::Kind::Literal && e.literal.kind == Literal::Kind::Number) {
            const IntegerThreshold n = integerThreshold(e.literal.number, 0);
            found = n.kind == IntegerThreshold::Kind::Exact && n.floor >= 1 &&
                    static_cast<std::size_t>(n.floor) <= result.columns.size();
            key.slot = found ? static_cast<std::size_t>(n.floor - 1) : 0;
        } else if (e.kind == Expr::Kind::Column || e.kind == Expr::Kind::QuotedName) {
            for (std::size_t c = 0; c < result.columns.size() && !found; ++c) {
                if (equalText(result.columns[c].name, e.name)) {
                    key.slot = c;
                    found = true;
                }
            }
        }
        if (!found)
            throw DriverError(sqlstate::kSyntaxError,
                              "ORDER BY of a UNION must name a result column or give its number");
        result.unionOrder.push_back(key);
    }
    return result;
}

LogicalSelect QueryBinder::bindSelect(const ast::Select& select, const Scope* outer,
                                      const std::vector<ast::OrderItem>* orderBy,
                                      std::vector<ResultColumnInfo>& columns,
                                      bool& referencesOuter) {
    LogicalSelect out;
    Scope scope;
    scope.outer = outer;
    if (select.from)
        out.from = bindFrom(*select.from, scope);
    std::set<std::string> expanding;
    BindContext rows{&scope, nullptr, &select, &expanding};
    if (select.where) {
        if (containsAggregate(*select.where))
            throw DriverError(sqlstate::kSyntaxError,
                              "Cannot have an aggregate function in the WHERE clause");
        out.where = bindExpr(*select.where, rows);
    }
    bool aggregates = !select.groupBy.empty() || (select.having != nullptr);
    for (const ast::SelectItem& item : select.items)
        aggregates = aggregates || (item.expr && containsAggregate(*item.expr));
    std::vector<const Expr*> keyExprs;
    Grouping grouping{&keyExprs, &out.groupKeys, &out.aggregates};
    BindContext context = rows;
    if (aggregates) {
        out.grouped = true;
        for (const auto& key : select.groupBy) {
            if (containsAggregate(*key))
                throw DriverError(sqlstate::kSyntaxError,
                                  "Cannot have an aggregate function in GROUP BY");
            keyExprs.push_back(key.get());
            out.groupKeys.push_back(bindExpr(*key, rows));
        }
        context.grouping = &grouping;
    }
    bindSelectList(select, context, out, columns);
    if (select.having)
        out.having = bindExpr(*select.having, context);
    out.visible = out.outputs.size();
    if (orderBy)
        bindOrder(*orderBy, context, out, columns);
    out.distinct = select.distinct;
    out.distinctRow = select.distinctRow && !aggregates;
    out.top = select.top;
    out.topPercent = select.topPercent;
    referencesOuter = referencesOuter || scope.referencesOuter;
    return out;
}

std::unique_ptr<LogicalFrom> QueryBinder::bindFrom(const ast::TableRef& ref, Scope& scope) {
    switch (ref.kind) {
    case ast::TableRef::Kind::Named:
        return bindNamed(ref, scope);
    case ast::TableRef::Kind::Derived:
        return bindDerived(*ref.derived, ref.alias, scope);
    case ast::TableRef::Kind::Join:
        break;
    }
    auto join = std::make_unique<LogicalFrom>();
    join->kind = LogicalFrom::Kind::Join;
    join->join = ref.join;
    const std::size_t leftStart = scope.columns.size();
    join->left = bindFrom(*ref.left, scope);
    const std::size_t rightStart = scope.columns.size();
    // The right side's slots follow the left side's.
    join->right = bindFrom(*ref.right, scope);
    for (std::size_t i = rightStart; i < scope.columns.size(); ++i)
        scope.columns[i].slot += join->left->width;
    join->width = join->left->width + join->right->width;
    // The side an outer join may leave empty gives Nulls.
    const bool leftKept = ref.join == ast::JoinKind::Left;
    const bool rightKept = ref.join == ast::JoinKind::Right;
    for (std::size_t i = leftStart; i < scope.columns.size(); ++i) {
        if ((leftKept && i >= rightStart) || (rightKept && i < rightStart))
            scope.columns[i].type.nullable = true;
    }
    if (ref.on) {
        std::set<std::string> expanding;
        const BindContext context{&scope, nullptr, nullptr, &expanding};
        join->on = bindExpr(*ref.on, context);
    }
    return join;
}

std::unique_ptr<LogicalFrom> QueryBinder::bindNamed(const ast::TableRef& ref, Scope& scope) {
    std::shared_ptr<const TableSchema> table;
    try {
        table = names_.table(ref.name);
    } catch (const DriverError& error) {
        if (std::string_view(error.sqlstate()) != sqlstate::kTableNotFound)
            throw;
        const auto sql = names_.savedQuery(ref.name);
        if (!sql)
            throw;
        if (sql->crosstab) {
            crosstab_ = ref.name;
            auto from = std::make_unique<LogicalFrom>();
            from->kind = LogicalFrom::Kind::Table;
            return from;
        }
        // A saved query is read as the derived table (its SQL) AS name; its
        // parameters follow those already known.
        if (++savedQueryDepth_ > 32)
            throw DriverError(sqlstate::kGeneralError,
                              "Saved query '" + ref.name + "' refers to itself");
        const ast::Statement statement = ast::parseStatement(sql->sql);
        const std::size_t outerBase = parameterBase_;
        const std::vector<std::size_t>* outerMap = markerMap_;
        parameterBase_ = parameterTypes_.size();
        markerMap_ = &sql->markerParameters;
        for (std::size_t i = 0; i < sql->parameterNames.size(); ++i) {
            const ColumnKind kind = i < sql->parameterKinds.size() ? sql->parameterKinds[i]
                                                                   : ColumnKind::Unsupported;
            parameterTypes_.push_back(ExprType::of(kind));
            parameterNames_.push_back(sql->parameterNames[i]);
        }
        auto derived = bindDerived(statement.query, ref.alias.empty() ? ref.name : ref.alias, scope);
        parameterBase_ = outerBase;
        markerMap_ = outerMap;
        --savedQueryDepth_;
        return derived;
    }
    auto from = std::make_unique<LogicalFrom>();
    from->kind = LogicalFrom::Kind::Table;
    from->width = table->columns.size();
    from->used.assign(from->width, false);
    const std::string label = ref.alias.empty() ? table->name : ref.alias;
    for (std::size_t i = 0; i < table->columns.size(); ++i) {
        const ColumnInfo& info = table->columns[i];
        ScopeColumn column;
        column.table = label;
        column.name = info.name;
        column.type = typeOfColumn(info);
        column.slot = i;
        column.sourceTable = table->name;
        column.autoNumber = info.autoNumber;
        column.used = &from->used;
        column.tableColumn = i;
        scope.columns.push_back(std::move(column));
    }
    // Slots of this table start after those already in scope that belong
    // to earlier FROM items; the join rebases the right side.
    from->table = std::move(table);
    return from;
}

std::unique_ptr<LogicalFrom> QueryBinder::bindDerived(const ast::Query& query,
                                                      const std::string& label, Scope& scope) {
    LogicalQuery inner = bindQuery(query, nullptr);
    auto from = std::make_unique<LogicalFrom>();
    from->kind = LogicalFrom::Kind::Derived;
    from->width = inner.columns.size();
    for (std::size_t i = 0; i < inner.columns.size(); ++i) {
        ScopeColumn column;
        column.table = label;
        column.name = inner.columns[i].name;
        column.type = inner.columns[i].type;
        column.slot = i;
        column.sourceTable = inner.columns[i].table;
        column.autoNumber = inner.columns[i].autoNumber;
        scope.columns.push_back(std::move(column));
    }
    from->derived = std::make_shared<LogicalQuery>(std::move(inner));
    return from;
}

} // namespace binding

LogicalQuery bindStatement(const ast::Statement& statement, NameSource& names) {
    return binding::QueryBinder(names).bindStatement(statement);
}

} // namespace kelvara::driver::sql
