// The select list (its names as Access gives them, * and table.*) and ORDER BY.
#include "driver/sql/bind/query_binder_impl.hpp"

#include "driver/core/text.hpp"

namespace kelvara::driver::sql::binding {

// out.outputs and `columns` grow in step, one entry per result column. fromColumn and `qualified`
// are kept parallel to them so names can be compared after the whole list is bound.
void QueryBinder::bindSelectList(const ast::Select& select, const BindContext& context,
                                 LogicalSelect& out, std::vector<ResultColumnInfo>& columns) {
    const Scope& scope = *context.scope;
    // An unnamed expression is called Expr1000 plus its place in the list,
    // as Access calls it: the second item of SELECT a, Count(*) is Expr1001.
    std::size_t itemNumber = 0;
    std::vector<bool> fromColumn; // result column is a plain column reference
    std::vector<std::string> qualified;
    for (const ast::SelectItem& item : select.items) {
        // Every item advances the number, * items included: in SELECT *, a + 1 the expression is
        // Expr1001.
        const std::size_t expressionNumber = 1000 + itemNumber++;
        if (item.allColumns) {
            if (context.grouping)
                notAggregated("*");
            bool any = false;
            for (const ScopeColumn& column : scope.columns) {
                // table.* keeps only that table's columns; a bare * takes every column of this
                // query's FROM.
                if (!item.star.empty() && !equalText(column.table, item.star))
                    continue;
                any = true;
                if (column.used)
                    (*column.used)[column.tableColumn] = true;
                out.outputs.push_back(makeExpr(ColumnExpr{0, column.slot}, column.type));
                columns.push_back(ResultColumnInfo{column.name, column.type, column.sourceTable,
                                                   column.autoNumber});
                fromColumn.push_back(true);
                qualified.push_back(column.table + "." + column.name);
            }
            if (!any && !crosstab_) // a crosstab query's columns come from its own plan
                throw DriverError(sqlstate::kColumnNotFound,
                                  item.star.empty() ? "SELECT * needs a table in FROM"
                                                    : "Unknown table '" + item.star + "' in " +
                                                          item.star + ".*");
            continue;
        }
        BoundExprPtr expr = bindExpr(*item.expr, context);
        ResultColumnInfo info;
        info.type = expr->type;
        const Expr& e = *item.expr;
        bool plainColumn = false;
        if (e.kind == Expr::Kind::Column || e.kind == Expr::Kind::QuotedName) {
            // The column's own name and table, when it is one.
            for (const ScopeColumn& column : scope.columns) {
                const auto* ref = std::get_if<ColumnExpr>(&expr->node);
                // A plain column needs a reference to this scope's slot outside grouping, where
                // slots are grouped-row columns. Its name must also match, so an alias expanded to
                // another column is not taken for it.
                if (ref && ref->outerLevel == 0 && !context.grouping && ref->slot == column.slot &&
                    equalText(column.name, e.name)) {
                    info.name = column.name;
                    info.table = column.sourceTable;
                    info.autoNumber = column.autoNumber;
                    qualified.push_back(column.table + "." + column.name);
                    plainColumn = true;
                    break;
                }
            }
            if (!plainColumn)
                info.name = e.name;
        }
        if (!item.alias.empty()) {
            info.name = item.alias;
            plainColumn = false;
        } else if (!plainColumn && info.name.empty()) {
            // An aggregate of a bare column is named like SumOfAmount; any other unnamed
            // expression gets its Expr number.
            if (isAggregateCall(e) && e.operands.size() == 1 &&
                e.operands.front()->kind == Expr::Kind::Column)
                info.name = std::string(aggregateName(*findAggregate(e.name))) + "Of" +
                            e.operands.front()->name;
            else
                info.name = "Expr" + std::to_string(expressionNumber);
        }
        // A computed or aliased column's qualified name is its own name. A plain Orders.CustomerID
        // beside an alias CustomerID is therefore renamed, while the alias keeps its name.
        if (!plainColumn)
            qualified.push_back(info.name);
        fromColumn.push_back(plainColumn);
        out.outputs.push_back(std::move(expr));
        columns.push_back(std::move(info));
    }
    // Two columns of the same name from different tables are qualified, as
    // Access names them: "Orders.CustomerID" and "Customers.CustomerID".
    std::vector<bool> clashes(columns.size(), false);
    // Clashes are all found before any name changes, so every comparison sees the names as first
    // given.
    for (std::size_t i = 0; i < columns.size(); ++i) {
        for (std::size_t j = 0; j < columns.size(); ++j) {
            if (i != j && fromColumn[i] && equalText(columns[i].name, columns[j].name) &&
                !equalText(qualified[i], qualified[j]))
                clashes[i] = true;
        }
    }
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (clashes[i])
            columns[i].name = qualified[i];
    }
}

void QueryBinder::bindOrder(const std::vector<ast::OrderItem>& orderBy,
                            const BindContext& context, LogicalSelect& out,
                            const std::vector<ResultColumnInfo>& columns) {
    for (const ast::OrderItem& item : orderBy) {
        SortKey key;
        key.descending = item.descending;
        const Expr& e = *item.expr;
        // Only an exact whole number from 1 to the number of visible columns is accepted: ORDER BY
        // 2 sorts on slot 1, and 2.5 or 0 is refused.
        if (e.kind == Expr::Kind::Literal && e.literal.kind == Literal::Kind::Number) {
            // ORDER BY 2: the second result column.
            const IntegerThreshold n = integerThreshold(e.literal.number, 0);
            if (n.kind != IntegerThreshold::Kind::Exact || n.floor < 1 ||
                static_cast<std::size_t>(n.floor) > out.visible)
                throw DriverError(sqlstate::kColumnNotFound,
                                  "ORDER BY " + e.literal.text + ": the select list has only " +
                                      std::to_string(out.visible) + " columns");
            key.slot = static_cast<std::size_t>(n.floor - 1);
            out.order.push_back(key);
            continue;
        }
        // An alias of the select list.
        std::optional<std::size_t> alias;
        // Only an unqualified name can be an alias of the select list.
        if ((e.kind == Expr::Kind::Column && e.qualifier.empty()) ||
            e.kind == Expr::Kind::QuotedName) {
            for (std::size_t i = 0; i < context.select->items.size() && !alias; ++i) {
                if (!context.select->items[i].alias.empty() &&
                    equalText(context.select->items[i].alias, e.name))
                    alias = i;
            }
        }
        std::size_t itemIndex = 0, slot = 0;
        bool foundAlias = false;
        // The slot counts the non-* items before the alias. This is exact only when no * precedes
        // it, which is why the name search below replaces it.
        for (const ast::SelectItem& selectItem : context.select->items) {
            if (alias && itemIndex == *alias && !selectItem.allColumns) {
                foundAlias = true;
                break;
            }
            slot += selectItem.allColumns ? 0 : 1;
            ++itemIndex;
        }
        if (foundAlias) {
            // Items before it that are * expand to many columns: find by name.
            for (std::size_t c = 0; c < columns.size(); ++c) {
                // The first result column with that name is taken, which may be an earlier column
                // of the same name.
                if (equalText(columns[c].name, e.name)) {
                    slot = c;
                    break;
                }
            }
            key.slot = slot;
            out.order.push_back(key);
            continue;
        }
        // Any other sort expression is bound as a hidden output after the visible columns, and the
        // key points at it.
        out.outputs.push_back(bindExpr(e, context));
        key.slot = out.outputs.size() - 1;
        out.order.push_back(key);
    }
}

} // namespace kelvara::driver::sql::binding
