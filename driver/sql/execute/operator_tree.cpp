#include "driver/sql/execute/operator_tree.hpp"

#include <algorithm>

namespace kelvara::driver::sql {

OperatorTree::OperatorTree(std::unique_ptr<RowSource> root, std::vector<SubqueryRun> subqueries,
                           std::size_t hashedLists, std::vector<std::string> explained,
                           bool readsAnIndex, std::vector<const RowSource*> warners)
    : root_(std::move(root)), subqueries_(std::move(subqueries)), hashedLists_(hashedLists),
      explained_(std::move(explained)), readsAnIndex_(readsAnIndex), warners_(std::move(warners)) {}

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
    for (const RowSource* source : warners_) {
        if (!source->warning.empty() &&
            std::find(warnings.begin(), warnings.end(), source->warning) == warnings.end())
            warnings.push_back(source->warning);
    }
    return warnings;
}

} // namespace kelvara::driver::sql
