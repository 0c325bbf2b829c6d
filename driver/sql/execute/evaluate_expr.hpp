#pragma once

#include "driver/sql/bind/bound_expr.hpp"
#include "driver/sql/execute/row_source.hpp"

namespace kelvara::driver::sql {

// The value of `expr` for the row of `context`. A condition gives Yes/No, or
// Null for Unknown. Throws DriverError for what Access reports as an error
// in a row (division by zero, a type mismatch, an overflow).
Value evaluate(const BoundExpr& expr, const EvalContext& context);

// True when the condition holds (not False, not Unknown).
bool holds(const BoundExpr& expr, const EvalContext& context);

} // namespace kelvara::driver::sql
