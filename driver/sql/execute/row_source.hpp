#pragma once

// The executor's building block: an operator that hands out one row at a
// time, pulled by the operator above it.

#include "driver/core/value.hpp"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kelvara::driver::sql {

using Row = std::vector<Value>;

class RowSource;

// The operators of one subquery of a statement, kept under the number the
// planner gave it. A subquery that reads no row of the query around it
// runs once per execution of the statement: its values are kept here
// until the statement runs again.
struct SubqueryRun {
    std::unique_ptr<RowSource> rows;
    std::optional<std::vector<Value>> values;
};

// What an expression may read besides its own row: the rows of enclosing
// queries (for correlated subqueries), the statement's parameters and the
// operators of its subqueries.
struct EvalContext {
    const Row* row = nullptr;
    const EvalContext* outer = nullptr;
    const std::vector<Value>* parameters = nullptr;
    std::vector<SubqueryRun>* subqueries = nullptr;

    EvalContext inner(const Row& innerRow) const {
        return EvalContext{&innerRow, this, parameters, subqueries};
    }
};

// What an operator that collects rows (sort, grouping, DISTINCT, hash join)
// may keep in memory before it spills to temporary files.
struct MemoryBudget {
    std::size_t bytes = 0; // 0: no limit
};

// What EXPLAIN shows of an operator, written by the planner that chose it.
struct OperatorNote {
    std::string what;          // "Hash join on 2 keys", "Scan Orders"
    std::string index;         // the index it reads, empty when none
    double estimatedRows = -1; // negative: not estimated
    // The numbers of the subqueries its expressions run.
    std::vector<std::size_t> subqueries;
};

class RowSource {
public:
    virtual ~RowSource() = default;

    // The operators it pulls rows from, for EXPLAIN.
    virtual std::vector<const RowSource*> inputs() const { return {}; }
    OperatorNote note;
    // What it found while it ran that the statement reports as a warning: a
    // damaged index it passed over for the table's data pages. Empty: none.
    std::string warning;

    // Positions before the first row. `outer` is the row of the enclosing
    // query (or the statement's root context) and must stay valid until
    // the next open().
    virtual void open(const EvalContext& outer) = 0;
    // Moves to the next row; false at the end.
    virtual bool next() = 0;
    // The current row; valid until next() or open().
    virtual const Row& row() const = 0;
};

} // namespace kelvara::driver::sql
