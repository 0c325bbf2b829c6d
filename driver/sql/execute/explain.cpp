#include "driver/sql/execute/explain.hpp"

#include <cmath>

namespace kelvara::driver::sql {
namespace {

// One line of EXPLAIN: `what` with its estimate, `depth` levels in.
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

void explainInto(const RowSource& source, std::size_t depth, std::vector<std::string>& lines) {
    lines.push_back(explainLine(depth, source.note));
    for (const RowSource* input : source.inputs())
        explainInto(*input, depth + 1, lines);
    for (const RowSource* subquery : source.note.subqueries) {
        lines.push_back(std::string(2 * (depth + 1), ' ') + "Subquery");
        explainInto(*subquery, depth + 2, lines);
    }
}

void operatorsInto(const RowSource& source, std::vector<const RowSource*>& operators) {
    operators.push_back(&source);
    for (const RowSource* input : source.inputs())
        operatorsInto(*input, operators);
    for (const RowSource* subquery : source.note.subqueries)
        operatorsInto(*subquery, operators);
}

} // namespace

std::vector<std::string> explainPlan(const RowSource& root) {
    std::vector<std::string> lines;
    explainInto(root, 0, lines);
    return lines;
}

std::vector<const RowSource*> operatorsOf(const RowSource& root) {
    std::vector<const RowSource*> operators;
    operatorsInto(root, operators);
    return operators;
}

} // namespace kelvara::driver::sql
