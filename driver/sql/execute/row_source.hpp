#pragma once

// The executor's building block: an operator that hands out one row at a
// time, pulled by the operator above it.

#include "driver/core/memory_account.hpp"
#include "driver/core/text_form.hpp"
#include "driver/core/value.hpp"
#include "driver/sql/plan/physical_plan.hpp"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kelvara::driver::sql {

using Row = std::vector<Value>;

class RowSource;
class InListSet;

// The operators of one subquery of a statement, kept under the number the
// planner gave it. A subquery that reads no row of the query around it
// runs once per execution of the statement: its values are kept here
// until the statement runs again.
struct SubqueryRun {
    std::unique_ptr<RowSource> rows;
    std::optional<std::vector<Value>> values;
    MemoryHold held; // what the kept values take of the statement's memory
};

// What an expression may read besides its own row: the rows of enclosing
// queries (for correlated subqueries), the statement's parameters and the
// operators of its subqueries.
struct EvalContext {
    const Row* row = nullptr;
    const EvalContext* outer = nullptr;
    const std::vector<Value>* parameters = nullptr;
    std::vector<SubqueryRun>* subqueries = nullptr;
    // The hash tables of the statement's long IN lists of constants, by
    // the planner's numbers, made at their first use in an execution.
    std::vector<std::shared_ptr<const InListSet>>* lists = nullptr;

    EvalContext inner(const Row& innerRow) const {
        return EvalContext{&innerRow, this, parameters, subqueries, lists};
    }
};

class RowSource {
public:
    virtual ~RowSource() = default;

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
    // Writes a text value of the current row at `out` in `form` straight
    // from where it is stored, when the operator can and it takes at most
    // `room` bytes, and returns the bytes written; none otherwise, and then
    // value() gives it.
    virtual std::optional<std::size_t> writeText(std::size_t /*slot*/, TextForm /*form*/,
                                                 char* /*out*/, std::size_t /*room*/) const {
        return std::nullopt;
    }
};

} // namespace kelvara::driver::sql
