#pragma once

// The executor's building block: an operator that hands out one row at a
// time, pulled by the operator above it.

#include "driver/core/value.hpp"

#include <cstddef>
#include <string>
#include <vector>

namespace kelvara::driver::sql {

using Row = std::vector<Value>;

// What an expression may read besides its own row: the rows of enclosing
// queries (for correlated subqueries) and the statement's parameters.
struct EvalContext {
    const Row* row = nullptr;
    const EvalContext* outer = nullptr;
    const std::vector<Value>* parameters = nullptr;

    EvalContext inner(const Row& innerRow) const {
        return EvalContext{&innerRow, this, parameters};
    }
};

// What an operator that collects rows (sort, grouping, DISTINCT, hash join)
// may keep in memory before it spills to temporary files.
struct MemoryBudget {
    std::size_t bytes = 0; // 0: no limit
};

class RowSource;

// What EXPLAIN shows of an operator, written by the planner that chose it.
struct OperatorNote {
    std::string what;          // "Hash join on 2 keys", "Scan Orders"
    std::string index;         // the index it reads, empty when none
    double estimatedRows = -1; // negative: not estimated
    // The subqueries its expressions run, which it owns through them.
    std::vector<const RowSource*> subqueries;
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
    // One value of the current row, as valid as row(). Operators that decode
    // or compute values only when they are asked for (a streamed scan, the
    // select list above it) give it without making the rest of the row.
    virtual const Value& value(std::size_t slot) const;
};

} // namespace kelvara::driver::sql
