#include "driver/sql/execute/index_group.hpp"

#include "driver/core/statement_stop.hpp"
#include "driver/sql/execute/checked_index.hpp"
#include "driver/sql/execute/evaluate_expr.hpp"

#include <cstring>

namespace kelvara::driver::sql {
namespace {

class IndexGroup final : public RowSource {
public:
    IndexGroup(TableReader& reader, std::size_t column, std::size_t index,
               std::vector<AggregateKind> kinds, BoundExprPtr having, RowSourcePtr fallback)
        : reader_(reader), column_(column), index_(index), kinds_(std::move(kinds)),
          having_(std::move(having)), fallback_(std::move(fallback)), row_(1 + kinds_.size()) {}

    std::vector<const RowSource*> inputs() const override {
        return checked_ && !entries_ ? std::vector<const RowSource*>{fallback_.get()}
                                     : std::vector<const RowSource*>{};
    }

    void open(const EvalContext& outer) override {
        outer_ = &outer;
        if (!checked_) {
            checked_ = true;
            IndexCheck check = checkIndex(reader_, index_);
            warning = std::move(check.damage);
            entries_ = std::move(check.index);
        }
        if (!entries_) {
            fallback_->open(outer);
            return;
        }
        nullsDone_ = entries_->entries.nullRows.empty();
        position_ = 0;
    }

    bool next() override {
        while (nextGroup()) {
            if (!having_ || holds(*having_, outer_->inner(row())))
                return true;
        }
        return false;
    }

    const Row& row() const override { return entries_ ? row_ : fallback_->row(); }

private:
    bool nextGroup() {
        if (!entries_)
            return fallback_->next();
        checkStop();
        const IndexEntries& entries = entries_->entries;
        if (!nullsDone_) {
            nullsDone_ = true;
            row_[0] = Value{};
            setCounts(entries.nullRows.size(), true);
            return true;
        }
        if (position_ >= entries.rows.size())
            return false;
        // The run of entries whose key equals the first one's.
        const std::size_t length = entries.keyLength;
        const char* first = entries.keys.data() + position_ * length;
        std::size_t end = position_ + 1;
        while (end < entries.rows.size() &&
               std::memcmp(entries.keys.data() + end * length, first, length) == 0)
            ++end;
        // The check found this row under this very key.
        moveToIndexedRow(reader_, entries.rows[position_]);
        reader_.read(column_, row_[0]);
        setCounts(end - position_, false);
        position_ = end;
        return true;
    }

    void setCounts(std::size_t rows, bool nulls) {
        for (std::size_t i = 0; i < kinds_.size(); ++i) {
            const bool countsValues = kinds_[i] == AggregateKind::Count;
            row_[1 + i] = Value::ofInteger(static_cast<std::int64_t>(countsValues && nulls ? 0 : rows));
        }
    }

    TableReader& reader_;
    std::size_t column_;
    std::size_t index_;
    std::vector<AggregateKind> kinds_;
    BoundExprPtr having_;
    RowSourcePtr fallback_;
    const EvalContext* outer_ = nullptr;
    bool checked_ = false;
    std::shared_ptr<const CheckedIndex> entries_; // none: the index failed its check
    bool nullsDone_ = false;
    std::size_t position_ = 0; // the first entry of the next group
    Row row_;
};

} // namespace

RowSourcePtr makeIndexGroup(TableReader& reader, std::size_t column, std::size_t index,
                            std::vector<AggregateKind> kinds, BoundExprPtr having,
                            RowSourcePtr fallback) {
    return std::make_unique<IndexGroup>(reader, column, index, std::move(kinds), std::move(having),
                                        std::move(fallback));
}

} // namespace kelvara::driver::sql
