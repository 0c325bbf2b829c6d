#include "driver/sql/execute/index_group.hpp"

#include "driver/core/statement_stop.hpp"
#include "driver/sql/execute/checked_index.hpp"
#include "driver/sql/execute/evaluate_expr.hpp"

#include <cstring>
#include <optional>
#include <string_view>

namespace kelvara::driver::sql {
namespace {

// The whole number an entry's key bytes hold when the key is one of a
// whole-number column (a marker byte, then the number big-endian with its
// sign bit flipped); none for other keys.
std::optional<std::int64_t> wholeNumberOf(std::string_view key) {
    if ((key.size() != 3 && key.size() != 5) || static_cast<unsigned char>(key[0]) != 0x7F)
        return std::nullopt;
    std::uint32_t bits = static_cast<unsigned char>(key[1]) ^ 0x80u;
    for (std::size_t i = 2; i < key.size(); ++i)
        bits = bits << 8 | static_cast<unsigned char>(key[i]);
    if (key.size() == 3)
        return static_cast<std::int16_t>(static_cast<std::uint16_t>(bits));
    return static_cast<std::int32_t>(bits);
}

class IndexGroup final : public RowSource {
public:
    IndexGroup(TableReader& reader, std::size_t column, std::size_t index,
               std::vector<AggregateKind> kinds, BoundExprPtr having, RowSourcePtr fallback)
        : reader_(reader), column_(column), index_(index), kinds_(std::move(kinds)),
          having_(std::move(having)), fallback_(std::move(fallback)), row_(1 + kinds_.size()) {}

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
        readKey(std::string_view(first, length), entries.rows[position_]);
        setCounts(end - position_, false);
        position_ = end;
        return true;
    }

    // The group's key: read from the key bytes when they hold a whole
    // number that the index encodes back to the same bytes, else from the
    // row, which the check found under this very key.
    void readKey(std::string_view key, std::uint32_t rowPointer) {
        if (const auto number = wholeNumberOf(key)) {
            row_[0] = Value::ofInteger(*number);
            if (reader_.indexKey(index_, row_[0]) == key)
                return;
        }
        moveToIndexedRow(reader_, rowPointer);
        reader_.read(column_, row_[0]);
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
