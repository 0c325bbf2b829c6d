// DISTINCT, UNION's removal of repeated rows and DISTINCTROW.
#include "driver/sql/execute/operators.hpp"

#include "driver/core/memory_account.hpp"
#include "driver/sql/execute/key_table.hpp"
#include "driver/sql/execute/partitions.hpp"
#include "driver/sql/execute/row_key.hpp"

#include <algorithm>
#include <memory>
#include <string>

namespace kelvara::driver::sql {
namespace {

// Remembers the keys it has seen while they fit the budget; beyond it, rows
// with keys not seen go to spill partitions, each then read back with a
// fresh memory of its own.
class Distinct final : public RowSource {
public:
    Distinct(RowSourcePtr input, std::vector<std::size_t> columns, MemoryBudget budget)
        : input_(std::move(input)), columns_(std::move(columns)), held_(budget.bytes) {}
    void open(const EvalContext& outer) override {
        resetSeen();
        overflow_.reset();
        pending_.clear();
        reader_.reset();
        reading_.reset();
        level_ = 0;
        input_->open(outer);
    }
    bool next() override {
        while (const Row* row = pull()) {
            if (admit(*row)) {
                current_ = row;
                return true;
            }
        }
        return false;
    }
    const Row& row() const override { return *current_; }

private:
    struct Pending {
        std::shared_ptr<Partitions> partitions;
        std::size_t index;
    };

    void resetSeen() {
        seen_.clear();
        full_ = false;
        held_.release();
    }

    // The next row of the input, then of each spilled partition.
    const Row* pull() {
        while (true) {
            if (!reader_ && input_->next())
                return &input_->row();
            if (reader_ && reader_->next(spilled_))
                return &spilled_;
            if (!startNextPartition())
                return nullptr;
        }
    }

    // Runs once per spilled partition: kept out of pull(), which runs per row.
    [[gnu::noinline]] bool startNextPartition() {
        if (overflow_) {
            for (std::size_t i = 0; i < Partitions::kCount; ++i) {
                if (!overflow_->empty(i))
                    pending_.push_back(Pending{overflow_, i});
            }
            overflow_.reset();
        }
        if (pending_.empty())
            return false;
        Pending next = std::move(pending_.back());
        pending_.pop_back();
        level_ = next.partitions->level() + 1;
        reader_ = std::make_unique<SpillReader>(next.partitions->reader(next.index));
        reading_ = std::move(next.partitions); // keeps its files open
        spilled_.resize(rowWidth_);
        resetSeen();
        return true;
    }

    bool admit(const Row& row) {
        key_.clear();
        for (std::size_t column : columns_)
            appendKey(key_, row[column]);
        if (seen_.find(key_) != KeyTable::kNotFound)
            return false;
        // A new key: full once the table, while it grows for it, would not fit.
        if (!full_ && !held_.resize(seen_.footprintWhileAdding(key_.size())))
            full_ = true;
        if (full_ && level_ <= Partitions::kMaxLevel) {
            if (!overflow_)
                overflow_ = std::make_shared<Partitions>(level_);
            rowWidth_ = row.size();
            overflow_->add(key_, row, rowWidth_);
            return false;
        }
        bool added = false;
        seen_.insert(key_, added);
        held_.resizeAnyway(std::max(held_.held(), seen_.footprint()));
        return true;
    }

    RowSourcePtr input_;
    std::vector<std::size_t> columns_;
    MemoryHold held_; // of the statement's memory: the seen keys, at their largest
    KeyTable seen_;
    bool full_ = false;
    std::string key_;
    unsigned level_ = 0;
    std::shared_ptr<Partitions> overflow_;
    std::vector<Pending> pending_;
    std::shared_ptr<Partitions> reading_;
    std::unique_ptr<SpillReader> reader_;
    Row spilled_;
    std::size_t rowWidth_ = 0; // of the rows spilled, hidden columns included
    const Row* current_ = nullptr;
};

} // namespace

RowSourcePtr makeDistinct(RowSourcePtr input, std::size_t width, MemoryBudget budget) {
    std::vector<std::size_t> columns(width);
    for (std::size_t i = 0; i < width; ++i)
        columns[i] = i;
    return makeDistinctOn(std::move(input), std::move(columns), budget);
}

RowSourcePtr makeDistinctOn(RowSourcePtr input, std::vector<std::size_t> columns,
                            MemoryBudget budget) {
    return std::make_unique<Distinct>(std::move(input), std::move(columns), budget);
}

} // namespace kelvara::driver::sql
