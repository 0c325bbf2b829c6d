#pragma once

// A statement's operators, ready to run: the tree its rows come from and
// the operators of its subqueries, by the numbers the planner gave them,
// with EXPLAIN's lines for the plan they were built from
// (build_operators.hpp makes them).

#include "driver/sql/execute/row_source.hpp"

#include <memory>
#include <string>
#include <vector>

namespace kelvara::driver::sql {

class OperatorTree {
public:
    // `warners`: those of its operators (subqueries' included) that may
    // warn, the ones that read an index.
    OperatorTree(std::unique_ptr<RowSource> root, std::vector<SubqueryRun> subqueries,
                 std::size_t hashedLists, std::vector<std::string> explained, bool readsAnIndex,
                 std::vector<const RowSource*> warners);

    // Positions before the first row, the subqueries' kept values and the
    // IN lists' hash tables forgotten. `parameters` must stay valid while the rows are read.
    void open(const std::vector<Value>& parameters);
    bool next() { return root_->next(); }
    const Row& row() const { return root_->row(); }
    // One value of the current row: a streamed read decodes only those asked for.
    const Value& value(std::size_t column) const { return root_->value(column); }
    std::optional<std::size_t> writeText(std::size_t column, TextForm form, char* out,
                                         std::size_t room) const {
        return root_->writeText(column, form, out, room);
    }

    // EXPLAIN's lines (plan/explain.hpp).
    const std::vector<std::string>& explained() const { return explained_; }
    // Whether an operator of the tree, not counting the subqueries, reads
    // an index.
    bool readsAnIndex() const { return readsAnIndex_; }

    // The warnings its operators (and those of its subqueries) found while
    // they ran, each once, in the order of the tree.
    std::vector<std::string> warnings() const;
    // Whether warnings() can give any: asked after every fetch.
    bool mayWarn() const { return !warners_.empty(); }

private:
    std::unique_ptr<RowSource> root_;
    std::vector<SubqueryRun> subqueries_;
    std::vector<std::shared_ptr<const InListSet>> lists_;
    std::size_t hashedLists_ = 0;
    EvalContext context_;
    std::vector<std::string> explained_;
    bool readsAnIndex_ = false;
    std::vector<const RowSource*> warners_;
};

} // namespace kelvara::driver::sql
