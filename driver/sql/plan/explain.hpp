#pragma once

// EXPLAIN's text: the physical plan the executor builds its operators from,
// node for node, one line per operator, each above the inputs it pulls rows
// from (indented), with what it does, the index it reads and the rows the
// planner expects of it; the subqueries an operator's expressions run
// follow its inputs.

#include "driver/sql/plan/physical_plan.hpp"

#include <string>
#include <vector>

namespace kelvara::driver::sql {

std::vector<std::string> explainPlan(const PhysicalPlan& plan);

// One line of EXPLAIN: `what` with its estimate, `depth` levels in.
std::string explainLine(std::size_t depth, const OperatorNote& note);

// Whether some operator of the plan (not counting its subqueries) reads an
// index.
bool readsAnIndex(const PhysicalPlan& plan);

} // namespace kelvara::driver::sql
