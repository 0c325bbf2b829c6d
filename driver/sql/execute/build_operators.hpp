#pragma once

// The executor's one way in: a physical plan made into the operators that
// run it, one operator for each node, the tables it reads opened here.

#include "driver/sql/execute/operator_tree.hpp"
#include "driver/sql/execute/table_source.hpp"
#include "driver/sql/plan/physical_plan.hpp"

namespace kelvara::driver::sql {

// Takes the plan's expressions. Throws DriverError when a table cannot be
// opened.
OperatorTree buildOperators(PhysicalPlan plan, TableSource& tables);

} // namespace kelvara::driver::sql
