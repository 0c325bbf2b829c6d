// The operators that pass rows along one at a time (scan, filter, select
// list, TOP, UNION ALL) and the sort; grouping, DISTINCT and the hash join
// have files of their own.
#include "driver/sql/execute/operators.hpp"

#include "driver/sql/execute/evaluate_expr.hpp"
#include "driver/sql/execute/external_sort.hpp"
#include "driver/sql/execute/held_rows.hpp"
#include "driver/sql/jet/value_compare.hpp"

#include <cmath>

namespace kelvara::driver::sql {

// Out of line, so that a caller asking an operator for a value does not
// first test whether it is this one.
const Value& RowSource::value(std::size_t slot) const {
    return row()[slot];
}

namespace {

class TableScan final : public RowSource {
public:
    TableScan(std::unique_ptr<TableReader> reader, std::vector<std::size_t> columns)
        : reader_(std::move(reader)), columns_(std::move(columns)) {
        row_.resize(reader_->columns().size());
    }
    void open(const EvalContext&) override { reader_->rewind(); }
    bool next() override {
        if (!reader_->next())
            return false;
        for (std::size_t column : columns_)
            reader_->read(column, row_[column]);
        return true;
    }
    const Row& row() const override { return row_; }

private:
    std::unique_ptr<TableReader> reader_;
    std::vector<std::size_t> columns_;
    Row row_;
};

class SingleRow final : public RowSource {
public:
    void open(const EvalContext&) override { done_ = false; }
    bool next() override {
        if (done_)
            return false;
        done_ = true;
        return true;
    }
    const Row& row() const override { return row_; }

private:
    bool done_ = false;
    Row row_;
};

class Filter final : public RowSource {
public:
    Filter(RowSourcePtr input, BoundExprPtr condition)
        : input_(std::move(input)), condition_(std::move(condition)) {}
    void open(const EvalContext& outer) override {
        outer_ = &outer;
        input_->open(outer);
    }
    bool next() override {
        while (input_->next()) {
            if (holds(*condition_, outer_->inner(input_->row())))
                return true;
        }
        return false;
    }
    const Row& row() const override { return input_->row(); }

private:
    RowSourcePtr input_;
    BoundExprPtr condition_;
    const EvalContext* outer_ = nullptr;
};

// A column of the input row passes through as the input gives it: the
// select list asks the input for it only when it is itself asked (by
// value()), or for the whole row (by row()). Expressions are evaluated as
// each row comes, so that their errors come with it.
class Project final : public RowSource {
public:
    Project(RowSourcePtr input, std::vector<BoundExprPtr> outputs)
        : input_(std::move(input)), outputs_(std::move(outputs)) {
        row_.resize(outputs_.size());
        for (const BoundExprPtr& output : outputs_) {
            const auto* column = std::get_if<ColumnExpr>(&output->node);
            passed_.push_back(column && column->outerLevel == 0 ? column->slot : kComputed);
            computes_ = computes_ || passed_.back() == kComputed;
        }
    }
    void open(const EvalContext& outer) override {
        outer_ = &outer;
        input_->open(outer);
    }
    bool next() override {
        if (!input_->next())
            return false;
        rowMade_ = false;
        if (computes_) {
            const EvalContext context = outer_->inner(input_->row());
            for (std::size_t i = 0; i < outputs_.size(); ++i) {
                if (passed_[i] == kComputed)
                    row_[i] = evaluate(*outputs_[i], context);
            }
        }
        return true;
    }
    const Value& value(std::size_t slot) const override {
        return passed_[slot] == kComputed ? row_[slot] : input_->value(passed_[slot]);
    }
    std::optional<std::size_t> writeText(std::size_t slot, TextForm form, char* out,
                                         std::size_t room) const override {
        if (passed_[slot] == kComputed)
            return std::nullopt;
        return input_->writeText(passed_[slot], form, out, room);
    }
    const Row& row() const override {
        if (!rowMade_) {
            for (std::size_t i = 0; i < outputs_.size(); ++i) {
                if (passed_[i] != kComputed)
                    row_[i] = input_->value(passed_[i]);
            }
            rowMade_ = true;
        }
        return row_;
    }

private:
    static constexpr std::size_t kComputed = static_cast<std::size_t>(-1);

    RowSourcePtr input_;
    std::vector<BoundExprPtr> outputs_;
    std::vector<std::size_t> passed_; // per output: the input slot it passes, or kComputed
    bool computes_ = false;
    const EvalContext* outer_ = nullptr;
    mutable Row row_;
    mutable bool rowMade_ = false;
};

// Sorts within the memory budget, spilling sorted runs beyond it.
class Sort final : public RowSource {
public:
    Sort(RowSourcePtr input, std::vector<SortKey> keys, MemoryBudget budget)
        : input_(std::move(input)), sorter_(std::move(keys), budget) {}
    void open(const EvalContext& outer) override {
        sorter_.clear();
        input_->open(outer);
        while (input_->next())
            sorter_.add(input_->row());
        sorter_.finish();
    }
    bool next() override { return sorter_.next(); }
    const Row& row() const override { return sorter_.row(); }

private:
    RowSourcePtr input_;
    ExternalSorter sorter_;
};

class Top final : public RowSource {
public:
    Top(RowSourcePtr input, std::uint64_t count, bool percent, std::vector<SortKey> ties)
        : input_(std::move(input)), count_(count), percent_(percent), ties_(std::move(ties)) {}

    void open(const EvalContext& outer) override {
        delivered_ = 0;
        done_ = false;
        limit_ = count_;
        reader_.reset();
        buffered_.clear();
        if (percent_) {
            // TOP n PERCENT needs the number of rows: they are collected.
            input_->open(outer);
            while (input_->next()) {
                const Row& row = input_->row();
                row_.resize(row.size());
                buffered_.add(row, row.size());
            }
            const double share = static_cast<double>(buffered_.size()) *
                                 static_cast<double>(count_) / 100.0;
            limit_ = static_cast<std::uint64_t>(std::ceil(share));
            reader_.emplace(buffered_.read());
        } else {
            input_->open(outer);
        }
    }

    bool next() override {
        if (!pull())
            return false;
        if (delivered_ < limit_) {
            ++delivered_;
            if (!ties_.empty())
                last_ = current();
            return true;
        }
        // Past the limit: rows tying with the last one still come.
        if (ties_.empty() || delivered_ == 0 || rowBefore(ties_, last_, current()) ||
            rowBefore(ties_, current(), last_))
            return finishEarly();
        ++delivered_;
        return true;
    }

    const Row& row() const override { return current(); }
    const Value& value(std::size_t slot) const override {
        return percent_ ? row_[slot] : input_->value(slot);
    }
    std::optional<std::size_t> writeText(std::size_t slot, TextForm form, char* out,
                                         std::size_t room) const override {
        if (percent_)
            return std::nullopt;
        return input_->writeText(slot, form, out, room);
    }

private:
    bool pull() {
        if (done_)
            return false;
        if (percent_)
            return reader_->next(row_.data(), row_.size());
        return input_->next();
    }
    const Row& current() const { return percent_ ? row_ : input_->row(); }
    bool finishEarly() {
        done_ = true;
        return false;
    }

    RowSourcePtr input_;
    std::uint64_t count_;
    bool percent_;
    std::vector<SortKey> ties_;
    std::uint64_t limit_ = 0;
    std::uint64_t delivered_ = 0;
    RowStore buffered_; // the rows TOP n PERCENT counts
    std::optional<RowStore::Reader> reader_;
    Row row_; // the one of them handed out
    Row last_;
    bool done_ = false;
};

class Concat final : public RowSource {
public:
    Concat(std::vector<RowSourcePtr> inputs, std::size_t width)
        : inputs_(std::move(inputs)), width_(width) {
        row_.resize(width_);
    }
    void open(const EvalContext& outer) override {
        outer_ = &outer;
        current_ = 0;
        if (!inputs_.empty())
            inputs_.front()->open(outer);
    }
    bool next() override {
        while (current_ < inputs_.size()) {
            if (inputs_[current_]->next()) {
                const Row& source = inputs_[current_]->row();
                for (std::size_t i = 0; i < width_; ++i)
                    row_[i] = i < source.size() ? source[i] : Value{};
                return true;
            }
            if (++current_ < inputs_.size())
                inputs_[current_]->open(*outer_);
        }
        return false;
    }
    const Row& row() const override { return row_; }

private:
    std::vector<RowSourcePtr> inputs_;
    std::size_t width_;
    std::size_t current_ = 0;
    const EvalContext* outer_ = nullptr;
    Row row_;
};

} // namespace

RowSourcePtr makeTableScan(std::unique_ptr<TableReader> reader, std::vector<std::size_t> columns) {
    return std::make_unique<TableScan>(std::move(reader), std::move(columns));
}

RowSourcePtr makeSingleRow() {
    return std::make_unique<SingleRow>();
}

RowSourcePtr makeFilter(RowSourcePtr input, BoundExprPtr condition) {
    return std::make_unique<Filter>(std::move(input), std::move(condition));
}

RowSourcePtr makeProject(RowSourcePtr input, std::vector<BoundExprPtr> outputs) {
    return std::make_unique<Project>(std::move(input), std::move(outputs));
}

RowSourcePtr makeSort(RowSourcePtr input, std::vector<SortKey> keys, MemoryBudget budget) {
    return std::make_unique<Sort>(std::move(input), std::move(keys), budget);
}

RowSourcePtr makeTop(RowSourcePtr input, std::uint64_t count, bool percent,
                     std::vector<SortKey> ties) {
    return std::make_unique<Top>(std::move(input), count, percent, std::move(ties));
}

RowSourcePtr makeConcat(std::vector<RowSourcePtr> inputs, std::size_t width) {
    return std::make_unique<Concat>(std::move(inputs), width);
}

int sortOrder(const Value& x, const Value& y) {
    if (x.isNull() || y.isNull())
        return x.isNull() == y.isNull() ? 0 : (x.isNull() ? -1 : 1);
    const int order = compareValues(x, y);
    return order == kIncomparable ? 0 : order;
}

bool rowBefore(const std::vector<SortKey>& keys, const Row& a, const Row& b) {
    for (const SortKey& key : keys) {
        const int order = sortOrder(a[key.slot], b[key.slot]);
        if (order != 0)
            return (order < 0) != key.descending;
    }
    return false;
}

} // namespace kelvara::driver::sql
