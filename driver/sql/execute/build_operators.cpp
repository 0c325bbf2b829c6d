/*
 * Turns a physical plan into a tree of row sources. Builder walks each plan node depth first,
 * making its inputs before the node itself, then lets std::visit pick the make overload that
 * matches the node's operator. Each overload moves the pieces it needs out of the node, opens any
 * table it reads through the TableSource, and may write into the node's note, which EXPLAIN reads
 * once building is done. Operators whose node names an index are gathered as warners.
 * buildOperators runs the subqueries and then the root through one Builder, so the warners of both
 * end up in one list.
 */
#include "driver/sql/execute/build_operators.hpp"

#include "driver/sql/execute/index_group.hpp"
#include "driver/sql/execute/index_join.hpp"
#include "driver/sql/execute/index_scan.hpp"
#include "driver/sql/execute/operators.hpp"
#include "driver/sql/execute/streamed_scan.hpp"
#include "driver/sql/plan/explain.hpp"

#include <type_traits>

namespace kelvara::driver::sql {
namespace {

class Builder {
public:
    explicit Builder(TableSource& tables) : tables_(tables) {}

    // Children are made first and in the node's input order, so inputs.at(0) and inputs.at(1)
    // below are the node's first and second inputs.
    RowSourcePtr build(PlanNode& node) {
        std::vector<RowSourcePtr> inputs;
        for (PlanNodePtr& input : node.inputs)
            inputs.push_back(build(*input));
        // Set only after the children are built, because building each child points note_ at that
        // child's note.
        note_ = &node.note;
        RowSourcePtr made = std::visit([&](auto& op) { return make(op, inputs); }, node.op);
        // Only an operator that reads an index can warn (of a damaged one
        // it passed over for the table's pages).
        if (!node.note.index.empty())
            warners_.push_back(made.get());
        return made;
    }

    // Hands over the list gathered so far; call it after every build, as buildOperators does.
    std::vector<const RowSource*> takeWarners() { return std::move(warners_); }

private:
    using Inputs = std::vector<RowSourcePtr>;

    std::unique_ptr<TableReader> open(const std::shared_ptr<const TableSchema>& table) {
        return tables_.openTable(*table);
    }

    // The terms of the condition the compiled filter takes go to it, the
    // others to the expression evaluator; the node's note says which the
    // scan does, so that EXPLAIN shows it.
    RowSourcePtr make(StreamedScanNode& op, Inputs&) {
        OperatorNote& note = *note_;
        std::optional<CompiledFilter> filter = CompiledFilter::compileWhatItCan(op.condition);
        std::vector<BoundExprPtr> residual = std::move(op.condition);
        // With a compiled filter and no residual terms, the note reads "Scan T (streamed, values
        // decoded on first use, compiled filter)", where T is the table's name.
        note.what = "Scan " + op.table->name + " (streamed, values decoded on first use";
        note.what += filter ? ", compiled filter" : "";
        note.what += residual.empty() ? ")" : ", filter)";
        // A filter that can never match marks the node's estimate as zero rows, so EXPLAIN shows
        // it that way.
        if (filter && filter->neverMatches())
            note.estimatedRows = 0;
        return makeStreamedScan(open(op.table), std::move(op.columns), std::move(op.outputs),
                                std::move(filter), std::move(residual));
    }

    RowSourcePtr make(ScanNode& op, Inputs&) {
        return makeTableScan(open(op.table), std::move(op.columns));
    }
    RowSourcePtr make(IndexSeekNode& op, Inputs&) {
        std::unique_ptr<TableReader> reader = open(op.table);
        if (op.listed) {
            // The listed keys are resolved against the reader while this code still holds it,
            // before it moves into the scan.
            IndexKeyList keys = indexKeysOf(*reader, op.index, *op.listed);
            return makeIndexListScan(std::move(reader), std::move(op.columns), op.index,
                                     std::move(keys));
        }
        return makeIndexScan(std::move(reader), std::move(op.columns), op.index,
                             std::move(op.ranges));
    }
    RowSourcePtr make(IndexOrderNode& op, Inputs&) {
        return makeIndexOrderScan(open(op.table), std::move(op.columns), op.index, op.budget);
    }
    RowSourcePtr make(IndexEndNode& op, Inputs&) {
        // When the index cannot answer, the aggregate over a scan gives the
        // row; the scan owns the reader the index end reads too.
        std::unique_ptr<TableReader> reader = open(op.table);
        // The reference must be taken before the reader moves into the table scan, since the
        // unique_ptr is empty after the move.
        TableReader& table = *reader;
        // With no group keys, the aggregate always gives exactly one row, even when the table has
        // no rows.
        RowSourcePtr fallback = makeAggregate(makeTableScan(std::move(reader), {op.column}), {},
                                              std::move(op.aggregates), op.budget);
        return makeIndexEnd(table, op.column, op.index, op.greatest, std::move(fallback));
    }
    RowSourcePtr make(IndexGroupNode& op, Inputs&) {
        std::unique_ptr<TableReader> reader = open(op.table);
        TableReader& table = *reader;
        // The kinds are copied out first, because op.aggregates moves into the fallback on the
        // next statement.
        std::vector<AggregateKind> kinds;
        for (const AggregateCall& call : op.aggregates)
            kinds.push_back(call.kind);
        RowSourcePtr fallback =
            makeAggregate(makeTableScan(std::move(reader), {op.column}), std::move(op.keys),
                          std::move(op.aggregates), op.budget);
        // The HAVING condition goes to the index group; the fallback aggregate is made here
        // without one.
        return makeIndexGroup(table, op.column, op.index, std::move(kinds), std::move(op.having),
                              std::move(fallback));
    }
    RowSourcePtr make(SingleRowNode&, Inputs&) { return makeSingleRow(); }
    RowSourcePtr make(FilterNode& op, Inputs& inputs) {
        return makeFilter(std::move(inputs.at(0)), std::move(op.condition));
    }
    RowSourcePtr make(JoinPlan& op, Inputs& inputs) {
        return makeJoin(std::move(inputs.at(0)), std::move(inputs.at(1)), std::move(op));
    }
    RowSourcePtr make(IndexJoinPlan& op, Inputs& inputs) {
        std::unique_ptr<TableReader> inner = open(op.inner);
        return makeIndexJoin(std::move(inputs.at(0)), std::move(inner), std::move(op));
    }
    RowSourcePtr make(AggregateNode& op, Inputs& inputs) {
        return makeAggregate(std::move(inputs.at(0)), std::move(op.keys), std::move(op.aggregates),
                             op.budget, std::move(op.having));
    }
    RowSourcePtr make(ProjectNode& op, Inputs& inputs) {
        return makeProject(std::move(inputs.at(0)), std::move(op.outputs));
    }
    RowSourcePtr make(SortNode& op, Inputs& inputs) {
        return makeSort(std::move(inputs.at(0)), std::move(op.keys), op.budget);
    }
    RowSourcePtr make(DistinctNode& op, Inputs& inputs) {
        return makeDistinct(std::move(inputs.at(0)), op.width, op.budget);
    }
    RowSourcePtr make(DistinctOnNode& op, Inputs& inputs) {
        return makeDistinctOn(std::move(inputs.at(0)), std::move(op.columns), op.budget);
    }
    RowSourcePtr make(TopNode& op, Inputs& inputs) {
        return makeTop(std::move(inputs.at(0)), op.count, op.percent, std::move(op.ties));
    }
    RowSourcePtr make(ConcatNode& op, Inputs& inputs) {
        // A concatenation takes every input, however many the node has.
        return makeConcat(std::move(inputs), op.width);
    }

    TableSource& tables_;
    std::vector<const RowSource*> warners_;
    // Points into the plan, so the plan must outlive building.
    OperatorNote* note_ = nullptr; // of the node being made
};

} // namespace

OperatorTree buildOperators(PhysicalPlan plan, TableSource& tables) {
    Builder builder(tables);
    std::vector<SubqueryRun> subqueries;
    // Subqueries are built before the root, and each gets its own SubqueryRun in the same order as
    // plan.subqueries.
    for (PlanNodePtr& subquery : plan.subqueries) {
        subqueries.emplace_back();
        subqueries.back().rows = builder.build(*subquery);
    }
    RowSourcePtr root = builder.build(*plan.root);
    // EXPLAIN reads the notes once the operators are made: a streamed scan
    // notes there how its condition is checked.
    std::vector<std::string> explained = explainPlan(plan);
    // This is worked out from the plan itself, apart from the warners, which come from the
    // operators that were made.
    const bool indexed = readsAnIndex(plan);
    return OperatorTree(std::move(root), std::move(subqueries), plan.hashedLists,
                        std::move(explained), indexed, builder.takeWarners());
}

} // namespace kelvara::driver::sql
