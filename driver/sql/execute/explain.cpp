#include "driver/sql/execute/explain.hpp"

#include <cmath>

namespace kelvara::driver::sql {
namespace {

void explainInto(const OperatorTree& tree, const RowSource& source, std::size_t depth,
                 std::vector<std::string>& lines) {
    lines.push_back(explainLine(depth, source.note));
    for (const RowSource* input : source.inputs())
        explainInto(tree, *input, depth + 1, lines);
    for (const std::size_t subquery : source.note.subqueries) {
        lines.push_back(std::string(2 * (depth + 1), ' ') + "Subquery");
        explainInto(tree, *tree.subqueries().at(subquery).rows, depth + 2, lines);
    }
}

} // namespace

std::string explainLine(std::size_t depth, const OperatorNote& note) {
    std::string line(2 * depth, ' ');
    line += note.what.empty() ? "Operator" : note.what;
    if (note.estimatedRows >= 0) {
        const double rows = std::ceil(note.estimatedRows);
        line += " (~" + std::to_string(static_cast<unsigned long long>(rows)) +
                (rows == 1 ? " row)" : " rows)");
    }
    return line;
}

std::vector<std::string> explainPlan(const OperatorTree& tree) {
    std::vector<std::string> lines;
    explainInto(tree, tree.root(), 0, lines);
    return lines;
}

bool readsAnIndex(const RowSource& root) {
    if (!root.note.index.empty())
        return true;
    for (const RowSource* input : root.inputs()) {
        if (readsAnIndex(*input))
            return true;
    }
    return false;
}

} // namespace kelvara::driver::sql
