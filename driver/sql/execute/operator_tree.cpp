#include "driver/sql/execute/operator_tree.hpp"

#include <algorithm>

namespace kelvara::driver::sql {
namespace {

void warningsInto(const RowSource& source, std::vector<std::string>& warnings) {
    if (!source.warning.empty() &&
        std::find(warnings.begin(), warnings.end(), source.warning) == warnings.end())
        warnings.push_back(source.warning);
    for (const RowSource* input : source.inputs())
        warningsInto(*input, warnings);
}

} // namespace

OperatorTree::OperatorTree(std::unique_ptr<RowSource> root, std::vector<SubqueryRun> subqueries,
                           std::size_t hashedLists,
                           std::vector<std::string> explained, bool readsAnIndex)
    : root_(std::move(root)), subqueries_(std::move(subqueries)), hashedLists_(hashedLists), explained_(std::move(explained)),
      readsAnIndex_(readsAnIndex) {}

void OperatorTree::open(const std::vector<Value>& parameters) {
    for (SubqueryRun& subquery : subqueries_) {
        subquery.values.reset();
        subquery.held = MemoryHold();
    }
    lists_.assign(hashedLists_, nullptr);
    context_ = EvalContext{nullptr, nullptr, &parameters, &subqueries_, &lists_};
    root_->open(context_);
}

std::vector<std::string> OperatorTree::warnings() const {
    std::vector<std::string> warnings;
    warningsInto(*root_, warnings);
    for (const SubqueryRun& subquery : subqueries_)
        warningsInto(*subquery.rows, warnings);
    return warnings;
}

} // namespace kelvara::driver::sql
