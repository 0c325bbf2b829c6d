#include "driver/sql/plan/planner.hpp"

#include "driver/sql/plan/index_choice.hpp"

#include <type_traits>

namespace kelvara::driver::sql {
namespace {

// Calls `visit` on each direct sub-expression of `expr`.
template <class Visit> void forEachChild(BoundExpr& expr, Visit&& visit) {
    std::visit(
        [&](auto& node) {
            using Node = std::decay_t<decltype(node)>;
            if constexpr (std::is_same_v<Node, NegateExpr> || std::is_same_v<Node, NotExpr> ||
                          std::is_same_v<Node, IsNullExpr>) {
                visit(*node.operand);
            } else if constexpr (std::is_same_v<Node, ArithmeticExpr> ||
                                 std::is_same_v<Node, CompareExpr> ||
                                 std::is_same_v<Node, LogicalExpr>) {
                visit(*node.left);
                visit(*node.right);
            } else if constexpr (std::is_same_v<Node, LikeExpr>) {
                visit(*node.subject);
                visit(*node.pattern);
            } else if constexpr (std::is_same_v<Node, InListExpr>) {
                visit(*node.subject);
                for (auto& item : node.items)
                    visit(*item);
            } else if constexpr (std::is_same_v<Node, BetweenExpr>) {
                visit(*node.subject);
                visit(*node.low);
                visit(*node.high);
            } else if constexpr (std::is_same_v<Node, SubqueryExpr>) {
                if (node.subject)
                    visit(*node.subject);
            } else if constexpr (std::is_same_v<Node, CallExpr>) {
                for (auto& arg : node.args)
                    visit(*arg);
            }
        },
        expr.node);
}

// Whether every column the expression reads from its own row lies in
// [low, high), and it holds no correlated subquery (which could read more).
bool readsOnly(BoundExpr& expr, std::size_t low, std::size_t high) {
    if (const auto* column = std::get_if<ColumnExpr>(&expr.node))
        return column->outerLevel != 0 || (column->slot >= low && column->slot < high);
    if (const auto* subquery = std::get_if<SubqueryExpr>(&expr.node); subquery && subquery->correlated)
        return false;
    bool only = true;
    forEachChild(expr, [&](BoundExpr& child) { only = only && readsOnly(child, low, high); });
    return only;
}

bool readsAny(BoundExpr& expr, std::size_t low, std::size_t high) {
    if (const auto* column = std::get_if<ColumnExpr>(&expr.node))
        return column->outerLevel == 0 && column->slot >= low && column->slot < high;
    bool any = false;
    forEachChild(expr, [&](BoundExpr& child) { any = any || readsAny(child, low, high); });
    return any;
}

// Moves the expression's own-row columns `by` slots to the left.
void shiftSlots(BoundExpr& expr, std::size_t by) {
    if (auto* column = std::get_if<ColumnExpr>(&expr.node)) {
        if (column->outerLevel == 0)
            column->slot -= by;
        return;
    }
    forEachChild(expr, [&](BoundExpr& child) { shiftSlots(child, by); });
}

void splitConjuncts(BoundExprPtr expr, std::vector<BoundExprPtr>& out) {
    if (!expr)
        return;
    if (auto* logical = std::get_if<LogicalExpr>(&expr->node);
        logical && logical->op == ast::BinaryOp::And) {
        splitConjuncts(std::move(logical->left), out);
        splitConjuncts(std::move(logical->right), out);
        return;
    }
    out.push_back(std::move(expr));
}

BoundExprPtr joinConjuncts(std::vector<BoundExprPtr>& conjuncts) {
    BoundExprPtr result;
    for (BoundExprPtr& term : conjuncts) {
        if (!term)
            continue;
        if (!result) {
            result = std::move(term);
            continue;
        }
        result = makeExpr(LogicalExpr{ast::BinaryOp::And, std::move(result), std::move(term)},
                          ExprType::of(ColumnKind::Bool));
    }
    conjuncts.clear();
    return result;
}

// The slot ranges [first, first + width) of the tables and derived tables
// a FROM tree joins, in slot order.
struct SourceSlots {
    std::size_t first = 0;
    std::size_t width = 0;
    LogicalFrom* source = nullptr;
};

void collectSources(LogicalFrom& from, std::size_t offset, std::vector<SourceSlots>& out) {
    if (from.kind == LogicalFrom::Kind::Join) {
        collectSources(*from.left, offset, out);
        collectSources(*from.right, offset + from.left->width, out);
        return;
    }
    out.push_back(SourceSlots{offset, from.width, &from});
}

// Jet's DISTINCTROW drops result rows that come from the same records of
// the tables the select list reads: a join that repeats a customer once per
// order gives that customer once when only the customer's fields are shown.
// Records are told apart by all their columns, so those are added as hidden
// outputs and the repeated rows dropped on them, in the order they come.
// When the select list reads every table of the join, each row is already
// its own combination of records and nothing is dropped.
std::vector<std::size_t> distinctRowKeys(LogicalSelect& select) {
    std::vector<SourceSlots> sources;
    collectSources(*select.from, 0, sources);
    std::vector<SourceSlots*> shown;
    for (SourceSlots& source : sources) {
        bool read = false;
        for (std::size_t i = 0; i < select.visible && !read; ++i)
            read = readsAny(*select.outputs[i], source.first, source.first + source.width);
        if (read)
            shown.push_back(&source);
    }
    std::vector<std::size_t> keys;
    if (shown.size() == sources.size())
        return keys;
    for (SourceSlots* source : shown) {
        if (source->source->kind == LogicalFrom::Kind::Table)
            source->source->used.assign(source->width, true);
        for (std::size_t slot = source->first; slot < source->first + source->width; ++slot) {
            keys.push_back(select.outputs.size());
            select.outputs.push_back(makeExpr(ColumnExpr{0, slot}, ExprType{}));
        }
    }
    return keys;
}

class Planner {
public:
    Planner(MemoryBudget budget, std::vector<std::string>* explain)
        : budget_(budget), explain_(explain) {}
    RowSourcePtr query(LogicalQuery& query);

private:
    RowSourcePtr select(LogicalSelect& select);
    RowSourcePtr from(LogicalFrom& from, std::vector<BoundExprPtr>& where, std::size_t offset,
                      bool inner);
    RowSourcePtr join(LogicalFrom& from, std::vector<BoundExprPtr>& where, std::size_t offset,
                      bool inner);

    RowSourcePtr table(LogicalFrom& from, std::vector<BoundExprPtr>& where, std::size_t offset,
                       bool inner);
    RowSourcePtr indexEnd(LogicalSelect& select);
    void note(std::string line) {
        if (explain_)
            explain_->push_back(std::move(line));
    }

    MemoryBudget budget_;
    std::vector<std::string>* explain_;
};

RowSourcePtr Planner::query(LogicalQuery& query) {
    if (query.selects.size() == 1)
        return select(query.selects.front());
    std::vector<RowSourcePtr> inputs;
    for (LogicalSelect& part : query.selects)
        inputs.push_back(select(part));
    const std::size_t width = query.columns.size();
    RowSourcePtr rows = makeConcat(std::move(inputs), width);
    bool all = true;
    for (bool unionAll : query.unionAll)
        all = all && unionAll;
    if (!all) {
        // UNION drops repeated rows; Jet does it by sorting, so the rows
        // come in the order of their columns.
        note("Distinct (Union)");
        rows = makeDistinct(std::move(rows), width, budget_);
        if (query.unionOrder.empty()) {
            std::vector<SortKey> keys;
            for (std::size_t i = 0; i < width; ++i)
                keys.push_back(SortKey{i, false});
            note("Sort");
            rows = makeSort(std::move(rows), std::move(keys), budget_);
        }
    }
    if (!query.unionOrder.empty()) {
        note("Sort");
        rows = makeSort(std::move(rows), query.unionOrder, budget_);
    }
    return rows;
}

RowSourcePtr Planner::select(LogicalSelect& select) {
    std::vector<std::size_t> recordKeys;
    if (select.distinctRow && select.from && select.from->kind == LogicalFrom::Kind::Join)
        recordKeys = distinctRowKeys(select);
    std::vector<BoundExprPtr> where;
    splitConjuncts(std::move(select.where), where);
    RowSourcePtr rows = where.empty() ? indexEnd(select) : nullptr;
    if (rows) {
        if (select.having)
            rows = makeFilter(std::move(rows), std::move(select.having));
    } else {
        rows = select.from ? from(*select.from, where, 0, true) : makeSingleRow();
        if (BoundExprPtr rest = joinConjuncts(where)) {
            note("Filter");
            rows = makeFilter(std::move(rows), std::move(rest));
        }
        if (select.grouped) {
            note("Group");
            rows = makeAggregate(std::move(rows), std::move(select.groupKeys),
                                 std::move(select.aggregates), budget_);
            if (select.having)
                rows = makeFilter(std::move(rows), std::move(select.having));
        }
    }
    rows = makeProject(std::move(rows), std::move(select.outputs));
    if (!recordKeys.empty())
        rows = makeDistinctOn(std::move(rows), std::move(recordKeys), budget_);
    if (select.distinct) {
        note("Distinct");
        rows = makeDistinct(std::move(rows), select.visible, budget_);
        if (select.order.empty()) {
            // Jet removes repeated rows by sorting: they come in order.
            for (std::size_t i = 0; i < select.visible; ++i)
                select.order.push_back(SortKey{i, false});
        }
    }
    if (!select.order.empty()) {
        note("Sort");
        rows = makeSort(std::move(rows), select.order, budget_);
    }
    if (select.top)
        rows = makeTop(std::move(rows), *select.top, select.topPercent, select.order);
    return rows;
}

RowSourcePtr Planner::from(LogicalFrom& from, std::vector<BoundExprPtr>& where,
                           std::size_t offset, bool inner) {
    switch (from.kind) {
    case LogicalFrom::Kind::Table:
        return table(from, where, offset, inner);
    case LogicalFrom::Kind::Derived:
        return std::move(from.derived);
    case LogicalFrom::Kind::Join:
        break;
    }
    return join(from, where, offset, inner);
}

// Through an index when WHERE narrows one (only where WHERE holds for each
// of the table's rows: not on the side of an outer join that gets Nulls).
RowSourcePtr Planner::table(LogicalFrom& from, std::vector<BoundExprPtr>& where, std::size_t offset,
                            bool inner) {
    std::vector<std::size_t> columns;
    for (std::size_t i = 0; i < from.used.size(); ++i) {
        if (from.used[i])
            columns.push_back(i);
    }
    if (inner) {
        if (auto choice = chooseIndex(*from.table, where, offset, from.width)) {
            note(choice->description);
            return makeIndexScan(std::move(from.table), std::move(columns), choice->index,
                                 std::move(choice->ranges));
        }
    }
    note("Scan " + from.table->name());
    return makeTableScan(std::move(from.table), std::move(columns));
}

// Min or Max of one column over a whole table, which an index led by that
// column answers from one end of its entries; empty when the statement is
// not of that form or no such index can be searched.
RowSourcePtr Planner::indexEnd(LogicalSelect& select) {
    if (!select.grouped || !select.groupKeys.empty() || select.aggregates.size() != 1 ||
        !select.from || select.from->kind != LogicalFrom::Kind::Table)
        return nullptr;
    const AggregateCall& call = select.aggregates.front();
    const bool greatest = call.kind == AggregateKind::Max;
    if ((call.kind != AggregateKind::Min && !greatest) || !call.argument)
        return nullptr;
    const auto* column = std::get_if<ColumnExpr>(&call.argument->node);
    if (!column || column->outerLevel != 0)
        return nullptr;
    TableReader& table = *select.from->table;
    for (std::size_t i = 0; i < table.indexes().size(); ++i) {
        const IndexInfo& index = table.indexes()[i];
        if (index.columns.empty() || index.columns.front() != column->slot || !table.canSeek(i))
            continue;
        note(std::string("Index ") + (greatest ? "last" : "first") + " entry " + table.name() +
             " using " + index.name);
        const std::size_t slot = column->slot;
        RowSourcePtr scan = makeTableScan(std::move(select.from->table), {slot});
        RowSourcePtr fallback =
            makeAggregate(std::move(scan), {}, std::move(select.aggregates), budget_);
        return makeIndexEnd(table, slot, i, greatest, std::move(fallback));
    }
    return nullptr;
}

// The conditions of ON, and those of WHERE that tie this join's two sides
// when no outer join lies between (a comma join's condition), are split:
// equalities between a left and a right expression become hash keys, the
// rest is checked on each joined row.
RowSourcePtr Planner::join(LogicalFrom& from, std::vector<BoundExprPtr>& where,
                           std::size_t offset, bool inner) {
    const bool innerJoin = from.join == ast::JoinKind::Inner || from.join == ast::JoinKind::Cross;
    const std::size_t leftWidth = from.left->width;
    const std::size_t width = from.width;
    RowSourcePtr left = this->from(*from.left, where, offset,
                                   inner && (innerJoin || from.join == ast::JoinKind::Left));
    RowSourcePtr right = this->from(*from.right, where, offset + leftWidth,
                                    inner && (innerJoin || from.join == ast::JoinKind::Right));
    std::vector<BoundExprPtr> conditions;
    splitConjuncts(std::move(from.on), conditions);
    if (inner && innerJoin) {
        for (BoundExprPtr& term : where) {
            if (term && readsOnly(*term, offset, offset + width) &&
                readsAny(*term, offset, offset + leftWidth) &&
                readsAny(*term, offset + leftWidth, offset + width)) {
                shiftSlots(*term, offset);
                conditions.push_back(std::move(term));
            }
        }
    }
    JoinPlan joinPlan;
    joinPlan.budget = budget_;
    joinPlan.kind = from.join == ast::JoinKind::Cross ? ast::JoinKind::Inner : from.join;
    joinPlan.leftWidth = leftWidth;
    joinPlan.rightWidth = width - leftWidth;
    std::vector<BoundExprPtr> residual;
    for (BoundExprPtr& term : conditions) {
        auto* compare = std::get_if<CompareExpr>(&term->node);
        if (compare && compare->op == CompareOp::Equal) {
            const bool leftFirst = readsOnly(*compare->left, 0, leftWidth) &&
                                   readsOnly(*compare->right, leftWidth, width) &&
                                   readsAny(*compare->right, leftWidth, width);
            const bool rightFirst = readsOnly(*compare->right, 0, leftWidth) &&
                                    readsOnly(*compare->left, leftWidth, width) &&
                                    readsAny(*compare->left, leftWidth, width);
            if (leftFirst || rightFirst) {
                BoundExprPtr leftKey = std::move(leftFirst ? compare->left : compare->right);
                BoundExprPtr rightKey = std::move(leftFirst ? compare->right : compare->left);
                shiftSlots(*rightKey, leftWidth);
                joinPlan.leftKeys.push_back(std::move(leftKey));
                joinPlan.rightKeys.push_back(std::move(rightKey));
                continue;
            }
        }
        residual.push_back(std::move(term));
    }
    joinPlan.residual = joinConjuncts(residual);
    note(joinPlan.leftKeys.empty() ? "Nested loop join"
                                   : "Hash join on " + std::to_string(joinPlan.leftKeys.size()) +
                                         " key" + (joinPlan.leftKeys.size() > 1 ? "s" : ""));
    return makeJoin(std::move(left), std::move(right), std::move(joinPlan));
}

} // namespace

RowSourcePtr planQuery(LogicalQuery& query, MemoryBudget budget, std::vector<std::string>* explain) {
    return Planner(budget, explain).query(query);
}

} // namespace kelvara::driver::sql
