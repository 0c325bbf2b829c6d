#include "driver/sql/plan/planner.hpp"

#include "driver/sql/plan/cost.hpp"
#include "driver/sql/plan/index_choice.hpp"

#include <algorithm>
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

// ANDs the terms in a balanced tree: thousands of terms cost the evaluator
// only the logarithm of their number in depth, and are still tried in order.
BoundExprPtr joinTerms(std::vector<BoundExprPtr>& terms, std::size_t first, std::size_t last) {
    if (last - first == 1)
        return std::move(terms[first]);
    const std::size_t middle = first + (last - first) / 2;
    auto left = joinTerms(terms, first, middle);
    return makeExpr(LogicalExpr{ast::BinaryOp::And, std::move(left), joinTerms(terms, middle, last)},
                    ExprType::of(ColumnKind::Bool));
}

BoundExprPtr joinConjuncts(std::vector<BoundExprPtr>& conjuncts) {
    std::erase(conjuncts, nullptr);
    BoundExprPtr result = conjuncts.empty() ? nullptr : joinTerms(conjuncts, 0, conjuncts.size());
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

// The share of rows a condition no index narrows is taken to keep.
constexpr double kFilterShare = 0.3;

// A node of the plan and the rows it is expected to give.
struct Planned {
    PlanNodePtr node;
    SideEstimate estimate;
};

// The node for `op` over `inputs`, with what EXPLAIN shows of it: `what`,
// the index it reads and the `estimate` of its rows.
template <class Op>
Planned planned(Op op, std::vector<PlanNodePtr> inputs, std::string what, double estimate,
                std::string index = {}) {
    auto node = std::make_unique<PlanNode>();
    node->op = std::move(op);
    node->inputs = std::move(inputs);
    node->note.what = std::move(what);
    node->note.index = std::move(index);
    node->note.estimatedRows = estimate;
    return Planned{std::move(node), SideEstimate{estimate, 0}};
}

// The node for `op` over the one input `input`.
template <class Op> Planned above(Planned input, Op op, std::string what, double estimate) {
    std::vector<PlanNodePtr> inputs;
    inputs.push_back(std::move(input.node));
    return planned(std::move(op), std::move(inputs), std::move(what), estimate);
}

// An inner table a join could look its rows up in by an index.
struct IndexJoinCandidate {
    std::size_t index = 0;
    std::size_t keyColumn = 0;
};

class Planner {
public:
    explicit Planner(MemoryBudget budget) : budget_(budget) {}
    Planned statement(LogicalQuery& query);
    Planned query(LogicalQuery& query);
    std::vector<PlanNodePtr> takeSubqueries() { return std::move(subqueries_); }
    std::size_t hashedLists() const { return hashedLists_; }

private:
    Planned select(LogicalSelect& select);
    void planSubqueries(BoundExpr& expr, std::vector<std::size_t>& planned);
    void planSubqueries(LogicalFrom& from, std::vector<std::size_t>& planned);
    Planned from(LogicalFrom& from, std::vector<BoundExprPtr>& where, std::size_t offset,
                 bool inner);
    Planned join(LogicalFrom& from, std::vector<BoundExprPtr>& where, std::size_t offset,
                 bool inner);
    Planned table(LogicalFrom& from, std::vector<BoundExprPtr>& where, std::size_t offset,
                  bool inner);
    std::optional<IndexJoinCandidate> indexJoinCandidate(LogicalFrom& right, const JoinPlan& plan,
                                                         std::vector<BoundExprPtr>& where,
                                                         std::size_t rightOffset) const;
    bool indexJoinPays(const LogicalFrom& right, const IndexJoinCandidate& candidate,
                       const SideEstimate& outer) const;
    std::optional<std::size_t> indexForOrder(const LogicalSelect& select,
                                             std::vector<BoundExprPtr>& where) const;
    Planned indexOrder(LogicalFrom& from, std::size_t index);
    Planned indexJoin(Planned outer, LogicalFrom& right, const IndexJoinCandidate& candidate,
                      JoinPlan joinPlan);
    std::optional<Planned> indexEnd(LogicalSelect& select);
    std::optional<Planned> indexGroup(LogicalSelect& select);
    Planned streamedScan(LogicalFrom& from, std::vector<BoundExprPtr>& where);

    MemoryBudget budget_;
    std::vector<PlanNodePtr> subqueries_; // by number
    std::size_t hashedLists_ = 0;
    // The SELECT whose rows the statement gives as they come, and its table
    // once known to be read plainly.
    const LogicalSelect* resultSelect_ = nullptr;
    const LogicalFrom* streamedTable_ = nullptr;
    // The table columns its select list names, when it names nothing else;
    // and whether the streamed scan took that list over.
    std::optional<std::vector<std::size_t>> streamedOutputs_;
    bool selectListStreamed_ = false;
};

// The own-row columns `outputs` name, when they name nothing else.
std::optional<std::vector<std::size_t>> tableColumns(const std::vector<BoundExprPtr>& outputs) {
    std::vector<std::size_t> columns;
    for (const BoundExprPtr& output : outputs) {
        const auto* column = std::get_if<ColumnExpr>(&output->node);
        if (!column || column->outerLevel != 0)
            return std::nullopt;
        columns.push_back(column->slot);
    }
    return columns;
}

// ORDER BY a column the select list shows sorts on that column rather than
// on the hidden copy the binder added, which is then dropped: SELECT *
// ... ORDER BY keeps the table's row as it is.
void sortOnShownColumns(LogicalSelect& select, std::vector<std::size_t>& columns) {
    for (SortKey& key : select.order) {
        for (std::size_t shown = 0; shown < select.visible; ++shown) {
            if (columns[shown] == columns[key.slot]) {
                key.slot = shown;
                break;
            }
        }
    }
    while (columns.size() > select.visible &&
           std::none_of(select.order.begin(), select.order.end(),
                        [&](const SortKey& key) { return key.slot == columns.size() - 1; }))
        columns.pop_back();
}

// A statement of one SELECT hands its rows to the client as they come: a
// plain read of one table (not grouped, not made distinct) is then
// streamed, its values decoded when the client asks for them.
Planned Planner::statement(LogicalQuery& query) {
    if (query.selects.size() == 1)
        resultSelect_ = &query.selects.front();
    return this->query(query);
}

Planned Planner::query(LogicalQuery& query) {
    if (query.selects.size() == 1)
        return select(query.selects.front());
    std::vector<PlanNodePtr> inputs;
    double estimate = 0;
    for (LogicalSelect& part : query.selects) {
        Planned rows = select(part);
        estimate += rows.estimate.rows;
        inputs.push_back(std::move(rows.node));
    }
    const std::size_t width = query.columns.size();
    Planned rows = planned(ConcatNode{width}, std::move(inputs), "Union all", estimate);
    bool all = true;
    for (bool unionAll : query.unionAll)
        all = all && unionAll;
    if (!all) {
        // UNION drops repeated rows; Jet does it by sorting, so the rows
        // come in the order of their columns.
        rows = above(std::move(rows), DistinctNode{width, budget_}, "Distinct (Union)", estimate);
        if (query.unionOrder.empty()) {
            std::vector<SortKey> keys;
            for (std::size_t i = 0; i < width; ++i)
                keys.push_back(SortKey{i, false});
            rows = above(std::move(rows), SortNode{std::move(keys), budget_}, "Sort", estimate);
        }
    }
    if (!query.unionOrder.empty())
        rows = above(std::move(rows), SortNode{query.unionOrder, budget_}, "Sort", estimate);
    return rows;
}

// Plans the subqueries `expr` runs, numbering them and listing their
// numbers in `planned`, and numbers its IN lists of more than a few
// constants, which the executor hashes rather than compare one by one.
void Planner::planSubqueries(BoundExpr& expr, std::vector<std::size_t>& planned) {
    constexpr std::size_t kFewItems = 8;
    if (auto* in = std::get_if<InListExpr>(&expr.node); in && in->items.size() > kFewItems) {
        const bool constants = std::all_of(in->items.begin(), in->items.end(), [](const BoundExprPtr& item) {
            return std::holds_alternative<ConstantExpr>(item->node);
        });
        if (constants)
            in->hashed = hashedLists_++;
    }
    if (auto* subquery = std::get_if<SubqueryExpr>(&expr.node); subquery && subquery->query) {
        PlanNodePtr rows = query(*subquery->query).node;
        subquery->query.reset();
        subquery->number = subqueries_.size();
        subqueries_.push_back(std::move(rows));
        planned.push_back(subquery->number);
    }
    forEachChild(expr, [&](BoundExpr& child) { planSubqueries(child, planned); });
}

void Planner::planSubqueries(LogicalFrom& from, std::vector<std::size_t>& planned) {
    if (from.kind != LogicalFrom::Kind::Join)
        return;
    planSubqueries(*from.left, planned);
    planSubqueries(*from.right, planned);
    if (from.on)
        planSubqueries(*from.on, planned);
}

Planned Planner::select(LogicalSelect& select) {
    // Subqueries are planned once, here, whichever operator ends up
    // evaluating them; EXPLAIN lists them under the select's result.
    std::vector<std::size_t> subqueries;
    for (BoundExpr* expr : {select.where.get(), select.having.get()}) {
        if (expr)
            planSubqueries(*expr, subqueries);
    }
    for (BoundExprPtr& expr : select.outputs)
        planSubqueries(*expr, subqueries);
    for (BoundExprPtr& expr : select.groupKeys)
        planSubqueries(*expr, subqueries);
    for (AggregateCall& call : select.aggregates) {
        if (call.argument)
            planSubqueries(*call.argument, subqueries);
    }
    if (select.from)
        planSubqueries(*select.from, subqueries);

    std::vector<std::size_t> recordKeys;
    if (select.distinctRow && select.from && select.from->kind == LogicalFrom::Kind::Join)
        recordKeys = distinctRowKeys(select);
    if (&select == resultSelect_ && select.from && select.from->kind == LogicalFrom::Kind::Table &&
        !select.grouped && !select.distinct && !select.distinctRow) {
        streamedTable_ = select.from.get();
        streamedOutputs_ = tableColumns(select.outputs);
        if (streamedOutputs_)
            sortOnShownColumns(select, *streamedOutputs_);
    }
    std::vector<BoundExprPtr> where;
    splitConjuncts(std::move(select.where), where);
    std::optional<std::size_t> orderIndex;
    // Grouping a whole table that an index answers.
    std::optional<Planned> grouped = where.empty() ? indexEnd(select) : std::nullopt;
    if (!grouped && where.empty())
        grouped = indexGroup(select);
    Planned rows;
    if (grouped) {
        rows = std::move(*grouped);
        if (select.having)
            rows = above(std::move(rows), FilterNode{std::move(select.having)}, "Filter (HAVING)", 1);
    } else {
        orderIndex = indexForOrder(select, where);
        rows = orderIndex     ? indexOrder(*select.from, *orderIndex)
               : select.from ? from(*select.from, where, 0, true)
                             : planned(SingleRowNode{}, {}, "One row", 1);
        if (BoundExprPtr rest = joinConjuncts(where))
            rows = above(std::move(rows), FilterNode{std::move(rest)}, "Filter",
                         rows.estimate.rows * kFilterShare);
        if (select.grouped) {
            const double groups = select.groupKeys.empty() ? 1 : std::max(1.0, rows.estimate.rows / 10);
            // HAVING drops groups before they are sorted.
            const bool having = select.having != nullptr;
            rows = above(std::move(rows),
                         AggregateNode{std::move(select.groupKeys), std::move(select.aggregates),
                                       std::move(select.having), budget_},
                         having ? "Group, HAVING checked per group" : "Group",
                         having ? groups * kFilterShare : groups);
        }
    }
    const double estimate = rows.estimate.rows;
    // A streamed scan that took the select list over gives its rows itself.
    if (!selectListStreamed_ || streamedTable_ != select.from.get())
        rows = above(std::move(rows), ProjectNode{std::move(select.outputs)}, "Select list", estimate);
    rows.node->note.subqueries = std::move(subqueries);
    if (!recordKeys.empty())
        rows = above(std::move(rows), DistinctOnNode{std::move(recordKeys), budget_},
                     "Distinct records (DISTINCTROW)", estimate);
    if (select.distinct) {
        rows = above(std::move(rows), DistinctNode{select.visible, budget_}, "Distinct", estimate);
        if (select.order.empty()) {
            // Jet removes repeated rows by sorting: they come in order.
            for (std::size_t i = 0; i < select.visible; ++i)
                select.order.push_back(SortKey{i, false});
        }
    }
    if (!select.order.empty() && !orderIndex)
        rows = above(std::move(rows), SortNode{select.order, budget_}, "Sort", estimate);
    if (select.top) {
        const double top = select.topPercent ? estimate * static_cast<double>(*select.top) / 100
                                             : std::min(estimate, static_cast<double>(*select.top));
        rows = above(std::move(rows), TopNode{*select.top, select.topPercent, select.order},
                     std::string("Top ") + std::to_string(*select.top) +
                         (select.topPercent ? " percent" : ""),
                     top);
    }
    return rows;
}

Planned Planner::from(LogicalFrom& from, std::vector<BoundExprPtr>& where, std::size_t offset,
                      bool inner) {
    switch (from.kind) {
    case LogicalFrom::Kind::Table:
        return table(from, where, offset, inner);
    case LogicalFrom::Kind::Derived: {
        Planned rows = query(*from.derived);
        rows.estimate.width = from.width;
        return rows;
    }
    case LogicalFrom::Kind::Join:
        break;
    }
    return join(from, where, offset, inner);
}

std::vector<std::size_t> usedColumns(const LogicalFrom& from) {
    std::vector<std::size_t> columns;
    for (std::size_t i = 0; i < from.used.size(); ++i) {
        if (from.used[i])
            columns.push_back(i);
    }
    return columns;
}

// How a table is read: through an index when WHERE narrows one (only where
// WHERE holds for each of the table's rows: not on the side of an outer
// join that gets Nulls), else in page order.
Planned Planner::table(LogicalFrom& from, std::vector<BoundExprPtr>& where, std::size_t offset,
                       bool inner) {
    const TableSchema& table = *from.table;
    SideEstimate estimate{static_cast<double>(table.recordedRows), from.width};
    if (inner) {
        if (auto choice = chooseIndex(table, where, offset, from.width)) {
            const IndexInfo& index = table.indexes[choice->index];
            const double perKey = estimate.rows / std::max<double>(index.distinctKeys, 1);
            estimate.rows = choice->pointLookups ? perKey * static_cast<double>(choice->lookups)
                                                 : estimate.rows / 10;
            // The executor encodes an IN list's values as the index's keys.
            std::optional<std::vector<Value>> listed;
            if (choice->ranges.empty()) {
                listed.emplace();
                listed->reserve(choice->listed.size());
                for (const Value* value : choice->listed)
                    listed->push_back(*value);
            }
            Planned rows = planned(IndexSeekNode{from.table, usedColumns(from), choice->index,
                                                 std::move(choice->ranges), std::move(listed)},
                                   {}, choice->description, estimate.rows, index.name);
            rows.estimate = estimate;
            return rows;
        }
    }
    if (&from == streamedTable_)
        return streamedScan(from, where);
    Planned rows = planned(ScanNode{from.table, usedColumns(from)}, {}, "Scan " + table.name,
                           estimate.rows);
    rows.estimate = estimate;
    return rows;
}

// The table read row by row, WHERE checked as each row comes on the
// columns it reads, the other values decoded only when asked for. The
// executor compiles what of WHERE it can into a filter that reads the
// row's values in place (see execute/streamed_scan.hpp).
Planned Planner::streamedScan(LogicalFrom& from, std::vector<BoundExprPtr>& where) {
    const TableSchema& table = *from.table;
    std::vector<std::size_t> outputs;
    if (streamedOutputs_) {
        // The select list names columns only: the scan gives them itself.
        outputs = *streamedOutputs_;
        selectListStreamed_ = true;
    } else {
        for (std::size_t i = 0; i < from.width; ++i)
            outputs.push_back(i);
    }
    const auto stored = static_cast<double>(table.recordedRows);
    const double rows = where.empty() ? stored : stored * kFilterShare;
    // The executor notes which terms its compiled filter takes.
    const std::string what = "Scan " + table.name + " (streamed, values decoded on first use" +
                             (where.empty() ? ")" : ", filter)");
    Planned scan = planned(StreamedScanNode{from.table, usedColumns(from), std::move(outputs),
                                            std::move(where)},
                           {}, what, rows);
    where.clear();
    scan.estimate = SideEstimate{rows, from.width};
    return scan;
}

// Min or Max of one column over a whole table, which an index led by that
// column answers from one end of its entries; none when the statement is
// not of that form or no such index can be searched.
std::optional<Planned> Planner::indexEnd(LogicalSelect& select) {
    if (!select.grouped || !select.groupKeys.empty() || select.aggregates.size() != 1 ||
        !select.from || select.from->kind != LogicalFrom::Kind::Table)
        return std::nullopt;
    const AggregateCall& call = select.aggregates.front();
    const bool greatest = call.kind == AggregateKind::Max;
    if ((call.kind != AggregateKind::Min && !greatest) || !call.argument)
        return std::nullopt;
    const auto* column = std::get_if<ColumnExpr>(&call.argument->node);
    if (!column || column->outerLevel != 0)
        return std::nullopt;
    const TableSchema& table = *select.from->table;
    for (std::size_t i = 0; i < table.indexes.size(); ++i) {
        const IndexInfo& index = table.indexes[i];
        if (index.columns.empty() || index.columns.front() != column->slot || !table.searchable[i])
            continue;
        std::string what = std::string("Index ") + (greatest ? "last" : "first") + " entry " +
                           table.name + " using " + index.name;
        IndexEndNode end{select.from->table, column->slot, i, greatest,
                         std::move(select.aggregates), budget_};
        return planned(std::move(end), {}, std::move(what), 1, index.name);
    }
    return std::nullopt;
}

// GROUP BY one column of a whole table with only counts (of rows, or of
// that column's values) can count along an index the column leads, one
// the reader can search and that lists Nulls too: the entries hold the
// groups in order and their sizes, so no row is hashed, once the index is
// checked against the table (a pass over its rows, which later statements
// find kept). Not when the entries do not fit the budget. None when the
// statement is not of that form.
std::optional<Planned> Planner::indexGroup(LogicalSelect& select) {
    if (!select.grouped || select.groupKeys.size() != 1 || !select.from ||
        select.from->kind != LogicalFrom::Kind::Table)
        return std::nullopt;
    const auto* column = std::get_if<ColumnExpr>(&select.groupKeys.front()->node);
    if (!column || column->outerLevel != 0)
        return std::nullopt;
    for (const AggregateCall& call : select.aggregates) {
        const auto* counted = call.argument ? std::get_if<ColumnExpr>(&call.argument->node) : nullptr;
        const bool countsKey = call.kind == AggregateKind::Count && counted &&
                               counted->outerLevel == 0 && counted->slot == column->slot;
        if (call.kind != AggregateKind::CountRows && !countsKey)
            return std::nullopt;
    }
    const TableSchema& table = *select.from->table;
    for (std::size_t i = 0; i < table.indexes.size(); ++i) {
        const IndexInfo& index = table.indexes[i];
        if (index.columns.empty() || index.columns.front() != column->slot || index.ignoresNulls ||
            !table.searchable[i])
            continue;
        const double entryBytes =
            static_cast<double>(indexEntryBytes(table, i)) * static_cast<double>(table.recordedRows);
        if (budget_.bytes != 0 && entryBytes > static_cast<double>(budget_.bytes))
            return std::nullopt;
        const bool having = select.having != nullptr;
        const double groups = std::max<double>(index.distinctKeys, 1);
        std::string what = "Index group " + table.name + " using " + index.name +
                           (having ? " (counted along it, HAVING checked per group)"
                                   : " (counted along it)");
        IndexGroupNode group{select.from->table,         column->slot,
                             i,                          std::move(select.groupKeys),
                             std::move(select.aggregates), std::move(select.having),
                             budget_};
        return planned(std::move(group), {}, std::move(what), having ? groups * kFilterShare : groups,
                       index.name);
    }
    return std::nullopt;
}

// The conditions of ON, and those of WHERE that tie this join's two sides
// when no outer join lies between (a comma join's condition), are split:
// equalities between a left and a right expression become hash keys, the
// rest is checked on each joined row.
Planned Planner::join(LogicalFrom& from, std::vector<BoundExprPtr>& where, std::size_t offset,
                      bool inner) {
    const bool innerJoin = from.join == ast::JoinKind::Inner || from.join == ast::JoinKind::Cross;
    const std::size_t leftWidth = from.left->width;
    const std::size_t width = from.width;
    Planned left = this->from(*from.left, where, offset,
                              inner && (innerJoin || from.join == ast::JoinKind::Left));
    const bool rightInner = inner && (innerJoin || from.join == ast::JoinKind::Right);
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
    if (rightInner || from.join == ast::JoinKind::Left) {
        const auto candidate = indexJoinCandidate(*from.right, joinPlan, where, offset + leftWidth);
        if (candidate && indexJoinPays(*from.right, *candidate, left.estimate))
            return indexJoin(std::move(left), *from.right, *candidate, std::move(joinPlan));
    }
    Planned right = this->from(*from.right, where, offset + leftWidth, rightInner);
    const std::string what =
        joinPlan.leftKeys.empty() ? "Nested loop join"
                                  : "Hash join on " + std::to_string(joinPlan.leftKeys.size()) +
                                        " key" + (joinPlan.leftKeys.size() > 1 ? "s" : "");
    SideEstimate estimate{joinPlan.leftKeys.empty() ? left.estimate.rows * right.estimate.rows
                                                    : std::max(left.estimate.rows, right.estimate.rows),
                          width};
    std::vector<PlanNodePtr> inputs;
    inputs.push_back(std::move(left.node));
    inputs.push_back(std::move(right.node));
    Planned rows = planned(std::move(joinPlan), std::move(inputs), what, estimate.rows);
    rows.estimate = estimate;
    return rows;
}

// ORDER BY one column of a single table, ascending, can read the rows in
// the order of an index whose first column it is, one the reader can walk
// and that lists Nulls too (its entries are checked against every row),
// when that is cheaper than sorting. Sorting is cheap beside reading rows
// out of order, so in practice: TOP n of many rows without WHERE, where
// only n rows are read, or a sort that would spill of rows whose pages the
// reader can keep at hand. Not when WHERE narrows an index (a sort of the few rows it
// leaves is cheaper) nor when the rows are grouped or made distinct first.
std::optional<std::size_t> Planner::indexForOrder(const LogicalSelect& select,
                                                  std::vector<BoundExprPtr>& where) const {
    if (!select.from || select.from->kind != LogicalFrom::Kind::Table || select.grouped ||
        select.distinct || select.order.size() != 1 || select.order.front().descending)
        return std::nullopt;
    const auto* column = std::get_if<ColumnExpr>(&select.outputs[select.order.front().slot]->node);
    const LogicalFrom& from = *select.from;
    if (!column || column->outerLevel != 0 || chooseIndex(*from.table, where, 0, from.width))
        return std::nullopt;
    const TableSchema& table = *from.table;
    for (std::size_t i = 0; i < table.indexes.size(); ++i) {
        const IndexInfo& index = table.indexes[i];
        if (index.columns.empty() || index.columns.front() != column->slot || index.ignoresNulls ||
            !table.searchable[i])
            continue;
        const SideEstimate rows{static_cast<double>(table.recordedRows), from.width};
        const bool firstRows = select.top && !select.topPercent && where.empty();
        const double fetched = firstRows ? std::min(rows.rows, static_cast<double>(*select.top)) : rows.rows;
        const double byIndex = indexOrderCost(rows, fetched, indexEntryBytes(table, i), budget_);
        if (byIndex < sortedScanCost(rows, budget_))
            return i;
    }
    return std::nullopt;
}

Planned Planner::indexOrder(LogicalFrom& from, std::size_t index) {
    const TableSchema& table = *from.table;
    const std::string name = table.indexes[index].name;
    const std::string what = "Index order " + table.name + " using " + name + " (no sort)";
    const auto estimate = static_cast<double>(table.recordedRows);
    Planned rows = planned(IndexOrderNode{from.table, usedColumns(from), index, budget_}, {}, what,
                           estimate, name);
    rows.estimate.width = from.width;
    return rows;
}

// The right side of an inner or left join can be looked up by an index
// when it is a table joined on one key that is a column of its own, the
// first column of an index the reader can search and that lists Nulls too
// (its entries are checked against every row), and WHERE narrows none of
// its indexes (reading the few rows it leaves is cheaper).
std::optional<IndexJoinCandidate>
Planner::indexJoinCandidate(LogicalFrom& right, const JoinPlan& plan,
                            std::vector<BoundExprPtr>& where, std::size_t rightOffset) const {
    if (right.kind != LogicalFrom::Kind::Table || plan.rightKeys.size() != 1 ||
        (plan.kind != ast::JoinKind::Inner && plan.kind != ast::JoinKind::Left))
        return std::nullopt;
    const auto* column = std::get_if<ColumnExpr>(&plan.rightKeys.front()->node);
    if (!column || column->outerLevel != 0 || !readsOnly(*plan.leftKeys.front(), 0, plan.leftWidth))
        return std::nullopt;
    const TableSchema& table = *right.table;
    if (!joinableByIndex(table.columns[column->slot].kind) ||
        (plan.kind == ast::JoinKind::Inner && chooseIndex(table, where, rightOffset, right.width)))
        return std::nullopt;
    for (std::size_t i = 0; i < table.indexes.size(); ++i) {
        const IndexInfo& index = table.indexes[i];
        if (!index.columns.empty() && index.columns.front() == column->slot && !index.ignoresNulls &&
            table.searchable[i])
            return IndexJoinCandidate{i, column->slot};
    }
    return std::nullopt;
}

bool Planner::indexJoinPays(const LogicalFrom& right, const IndexJoinCandidate& candidate,
                            const SideEstimate& outer) const {
    const TableSchema& table = *right.table;
    const SideEstimate inner{static_cast<double>(table.recordedRows), right.width};
    const IndexInfo& index = table.indexes[candidate.index];
    const double matches = outer.rows * inner.rows / std::max<double>(index.distinctKeys, 1);
    const double byIndex = indexJoinCost(outer, inner.rows, indexEntryBytes(table, candidate.index),
                                         matches, budget_);
    return byIndex < hashJoinCost(outer, inner, budget_);
}

Planned Planner::indexJoin(Planned outer, LogicalFrom& right, const IndexJoinCandidate& candidate,
                           JoinPlan joinPlan) {
    const TableSchema& table = *right.table;
    const IndexInfo& index = table.indexes[candidate.index];
    const std::string what = "Index join " + table.name + " using " + index.name + " (" +
                             table.columns[candidate.keyColumn].name + " looked up for each row)";
    const double matches = outer.estimate.rows * static_cast<double>(table.recordedRows) /
                           std::max<double>(index.distinctKeys, 1);
    IndexJoinPlan plan;
    plan.kind = joinPlan.kind;
    plan.outerWidth = joinPlan.leftWidth;
    plan.innerWidth = joinPlan.rightWidth;
    plan.outerKey = std::move(joinPlan.leftKeys.front());
    plan.inner = right.table;
    plan.index = candidate.index;
    plan.innerColumns = usedColumns(right);
    plan.residual = std::move(joinPlan.residual);
    plan.budget = budget_;
    const SideEstimate estimate{std::max(matches, plan.kind == ast::JoinKind::Left ? outer.estimate.rows : 0.0),
                                right.width + plan.outerWidth};
    Planned rows = above(std::move(outer), std::move(plan), what, estimate.rows);
    rows.node->note.index = index.name;
    rows.estimate = estimate;
    return rows;
}

} // namespace

PhysicalPlan planQuery(LogicalQuery& query, MemoryBudget budget) {
    Planner planner(budget);
    PhysicalPlan plan;
    plan.root = planner.statement(query).node;
    plan.subqueries = planner.takeSubqueries();
    plan.hashedLists = planner.hashedLists();
    return plan;
}

} // namespace kelvara::driver::sql
