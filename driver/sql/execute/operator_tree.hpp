#pragma once

// A statement's operators, ready to run: the tree its rows come from and
// the operators of its subqueries, by the numbers the planner gave them.

#include "driver/sql/execute/row_source.hpp"

#include <memory>
#include <string>
#include <vector>

namespace kelvara::driver::sql {

class OperatorTree {
public:
    OperatorTree(std::unique_ptr<RowSource> root, std::vector<SubqueryRun> subqueries);

    // Positions before the first row, the subqueries' kept values
    // forgotten. `parameters` must stay valid while the rows are read.
    void open(const std::vector<Value>& parameters);
    bool next() { return root_->next(); }
    const Row& row() const { return root_->row(); }

    const RowSource& root() const { return *root_; }
    const std::vector<SubqueryRun>& subqueries() const { return subqueries_; }

    // The warnings its operators (and those of its subqueries) found while
    // they ran, each once, in the order of the tree.
    std::vector<std::string> warnings() const;

private:
    std::unique_ptr<RowSource> root_;
    std::vector<SubqueryRun> subqueries_;
    EvalContext context_;
};

} // namespace kelvara::driver::sql
