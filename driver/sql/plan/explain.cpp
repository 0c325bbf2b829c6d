/*
 * Turns a physical plan into EXPLAIN lines by walking it depth first: each node's line comes
 * first, then its inputs one level deeper, then each subquery it runs under a "Subquery" heading,
 * the subquery's plan one level below that heading.
 */
#include "driver/sql/plan/explain.hpp"

#include <cmath>

namespace kelvara::driver::sql {
namespace {

void explainInto(const PhysicalPlan& plan, const PlanNode& node, std::size_t depth,
                 std::vector<std::string>& lines) {
    lines.push_back(explainLine(depth, node.note));
    for (const PlanNodePtr& input : node.inputs)
        explainInto(plan, *input, depth + 1, lines);
    for (const std::size_t subquery : node.note.subqueries) {
        lines.push_back(std::string(2 * (depth + 1), ' ') + "Subquery");
        // at() throws if a note carries a subquery number the plan does not hold.
        explainInto(plan, *plan.subqueries.at(subquery), depth + 2, lines);
    }
}

// Looks at notes only and follows inputs, not subqueries.
bool readsAnIndex(const PlanNode& node) {
    if (!node.note.index.empty())
        return true;
    for (const PlanNodePtr& input : node.inputs) {
        if (readsAnIndex(*input))
            return true;
    }
    return false;
}

} // namespace

std::string explainLine(std::size_t depth, const OperatorNote& note) {
    std::string line(2 * depth, ' ');
    line += note.what.empty() ? "Operator" : note.what;
    if (note.estimatedRows >= 0) {
        // Rounded up: 0.2 prints "(~1 row)" and 2.5 "(~3 rows)"; a negative estimate prints
        // nothing.
        const double rows = std::ceil(note.estimatedRows);
        line += " (~" + std::to_string(static_cast<unsigned long long>(rows)) +
                (rows == 1 ? " row)" : " rows)");
    }
    return line;
}

std::vector<std::string> explainPlan(const PhysicalPlan& plan) {
    std::vector<std::string> lines;
    explainInto(plan, *plan.root, 0, lines);
    return lines;
}

bool readsAnIndex(const PhysicalPlan& plan) {
    return readsAnIndex(*plan.root);
}

} // namespace kelvara::driver::sql
