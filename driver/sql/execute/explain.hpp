#pragma once

// EXPLAIN's text: the operators a statement runs, read from the very tree
// that runs it, one line per operator, each above the inputs it pulls rows
// from (indented), with what it does, the index it reads and the rows the
// planner expects of it.

#include "driver/sql/execute/row_source.hpp"

#include <string>
#include <vector>

namespace kelvara::driver::sql {

std::vector<std::string> explainPlan(const RowSource& root);

// The operators of the tree and of its subqueries, in the order of the tree.
std::vector<const RowSource*> operatorsOf(const RowSource& root);

} // namespace kelvara::driver::sql
