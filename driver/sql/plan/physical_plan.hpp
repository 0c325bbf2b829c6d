#pragma once

// The physical plan: the operators the planner chose for a statement, as a
// tree of plain nodes, each with its inputs, its expressions (taken from
// the logical plan), the index it reads and the note EXPLAIN prints. The
// executor (execute/build_operators.hpp) makes one operator of each node;
// nothing here reads a table.

#include "driver/core/database.hpp"
#include "driver/sql/bind/bound_expr.hpp"
#include "driver/sql/bind/table_schema.hpp"
#include "driver/sql/plan/logical_plan.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace kelvara::driver::sql {

// What an operator that collects rows (sort, grouping, DISTINCT, hash join)
// may keep in memory before it spills to temporary files.
struct MemoryBudget {
    std::size_t bytes = 0; // 0: no limit
};

// Keys of an index's first column between two bounds (a missing bound: no
// limit).
struct KeyRange {
    std::optional<KeyBound> low, high;
};

// What EXPLAIN shows of an operator, written by the planner that chose it.
struct OperatorNote {
    std::string what;          // "Hash join on 2 keys", "Scan Orders"
    std::string index;         // the index it reads, empty when none
    double estimatedRows = -1; // negative: not estimated
    // The numbers of the subqueries its expressions run.
    std::vector<std::size_t> subqueries;
};

// A table read in page order; only `columns` are decoded, the others stay
// Null.
struct ScanNode {
    std::shared_ptr<const TableSchema> table;
    std::vector<std::size_t> columns;
};

// A table read in page order for a client that takes the rows as they
// come: `condition` (WHERE's terms, none for every row) is checked as each
// row comes on the columns it reads, and the others are decoded only when
// they are asked for. Its rows are the table's `outputs` (table columns in
// the order a select list names them, or all of them); `columns` are those
// the statement reads at all.
struct StreamedScanNode {
    std::shared_ptr<const TableSchema> table;
    std::vector<std::size_t> columns;
    std::vector<std::size_t> outputs;
    std::vector<BoundExprPtr> condition;
};

// The rows of a table whose first column of `index` lies in one of
// `ranges`, or equals one of the `listed` values of an IN list of any
// length, in key order.
struct IndexSeekNode {
    std::shared_ptr<const TableSchema> table;
    std::vector<std::size_t> columns;
    std::size_t index = 0;
    std::vector<KeyRange> ranges;
    std::optional<std::vector<Value>> listed;
};

// Every row of a table in the order of the first column of `index`.
struct IndexOrderNode {
    std::shared_ptr<const TableSchema> table;
    std::vector<std::size_t> columns;
    std::size_t index = 0;
    MemoryBudget budget; // for the sort it falls back to
};

// Min (or, `greatest`, Max) of `column`, which `index` leads, from one end
// of the index; when the index cannot answer, `aggregates` (that one call)
// over a scan of the table.
struct IndexEndNode {
    std::shared_ptr<const TableSchema> table;
    std::size_t column = 0;
    std::size_t index = 0;
    bool greatest = false;
    std::vector<AggregateCall> aggregates;
    MemoryBudget budget;
};

// GROUP BY `column` of a whole table whose aggregates are counts (of rows,
// or of the column's values), counted along `index`, which `column` leads:
// each run of equal keys in its entries is a group, in key order, Nulls
// first. When the index cannot answer, `keys` and `aggregates` group a
// scan of the table instead. Either way only the groups `having` holds for
// come (empty: all).
struct IndexGroupNode {
    std::shared_ptr<const TableSchema> table;
    std::size_t column = 0;
    std::size_t index = 0;
    std::vector<BoundExprPtr> keys;
    std::vector<AggregateCall> aggregates;
    BoundExprPtr having;
    MemoryBudget budget;
};

// One row without columns: a SELECT without FROM.
struct SingleRowNode {};

struct FilterNode {
    BoundExprPtr condition;
};

// A join of its two inputs, hashing the right one on equality keys (every
// pair of rows tried without keys). Rows are the left row's columns
// followed by the right row's; the side an outer join keeps gets Nulls for
// the other side when nothing matches.
struct JoinPlan {
    ast::JoinKind kind = ast::JoinKind::Inner;
    std::size_t leftWidth = 0;
    std::size_t rightWidth = 0;
    // Equality keys: leftKeys[i] over the left row equals rightKeys[i] over
    // the right row.
    std::vector<BoundExprPtr> leftKeys, rightKeys;
    BoundExprPtr residual; // over the joined row; empty: none
    MemoryBudget budget;
};

// A join of its one input (the outer side) with a table whose `index` it
// looks each outer key up in.
struct IndexJoinPlan {
    ast::JoinKind kind = ast::JoinKind::Inner; // or Left: the outer side is the left one
    std::size_t outerWidth = 0;
    std::size_t innerWidth = 0;
    BoundExprPtr outerKey;                 // over the outer row
    std::shared_ptr<const TableSchema> inner;
    std::size_t index = 0;                 // of the inner table
    std::vector<std::size_t> innerColumns; // the inner columns decoded
    BoundExprPtr residual;                 // over the joined row; empty: none
    MemoryBudget budget;                   // for the hash join it may fall back to
};

// Rows of the group keys followed by the aggregates, one per group; with
// `having`, only the groups whose row it holds for.
struct AggregateNode {
    std::vector<BoundExprPtr> keys;
    std::vector<AggregateCall> aggregates;
    BoundExprPtr having;
    MemoryBudget budget;
};

struct ProjectNode {
    std::vector<BoundExprPtr> outputs;
};

struct SortNode {
    std::vector<SortKey> keys;
    MemoryBudget budget;
};

// Drops rows whose first `width` columns equal an earlier row's.
struct DistinctNode {
    std::size_t width = 0;
    MemoryBudget budget;
};

// Drops rows whose `columns` equal an earlier row's.
struct DistinctOnNode {
    std::vector<std::size_t> columns;
    MemoryBudget budget;
};

// TOP n or TOP n PERCENT, with the rows that tie the last one on `ties`.
struct TopNode {
    std::uint64_t count = 0;
    bool percent = false;
    std::vector<SortKey> ties;
};

// The rows of each input in turn, their first `width` columns.
struct ConcatNode {
    std::size_t width = 0;
};

struct PlanNode;
using PlanNodePtr = std::unique_ptr<PlanNode>;

struct PlanNode {
    std::variant<ScanNode, StreamedScanNode, IndexSeekNode, IndexOrderNode, IndexEndNode,
                 IndexGroupNode, SingleRowNode, FilterNode,
                 JoinPlan, IndexJoinPlan, AggregateNode, ProjectNode, SortNode, DistinctNode,
                 DistinctOnNode, TopNode, ConcatNode>
        op;
    std::vector<PlanNodePtr> inputs;
    OperatorNote note;
};

struct PhysicalPlan {
    PlanNodePtr root;
    // The plans of the statement's subqueries, by the numbers their
    // expressions carry (SubqueryExpr::number).
    std::vector<PlanNodePtr> subqueries;
    // The lists of constants the executor hashes, numbered 0 to this
    // (InListExpr::hashed).
    std::size_t hashedLists = 0;
};

} // namespace kelvara::driver::sql
