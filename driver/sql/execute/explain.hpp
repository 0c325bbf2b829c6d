#pragma once

// EXPLAIN's text: the operators a statement runs, read from the very tree
// that runs it, one line per operator, each above the inputs it pulls rows
// from (indented), with what it does, the index it reads and the rows the
// planner expects of it.

#include "driver/sql/execute/operator_tree.hpp"

#include <string>
#include <vector>

namespace kelvara::driver::sql {

std::vector<std::string> explainPlan(const OperatorTree& tree);

// One line of EXPLAIN: `what` with its estimate, `depth` levels in.
std::string explainLine(std::size_t depth, const OperatorNote& note);

// Whether some operator of the tree reads an index.
bool readsAnIndex(const RowSource& root);

} // namespace kelvara::driver::sql
