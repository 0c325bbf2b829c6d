#include "driver/sql/execute/index_join.hpp"

#include "driver/core/memory_account.hpp"

#include "driver/sql/execute/checked_index.hpp"
#include "driver/sql/execute/evaluate_expr.hpp"
#include "driver/sql/jet/jet_values.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kelvara::driver::sql {
namespace {

// The outer key as a value of the inner column's own type, which the index
// encodes; empty when no value of that column can equal it. Keys meet as
// the hash join's do: numbers by their value whatever their type.
std::optional<Value> asColumnValue(ColumnKind kind, const Value& key) {
    switch (key.type) {
    case Value::Type::Null:
    case Value::Type::Text:
    case Value::Type::DateTime:
    case Value::Type::Binary:
    case Value::Type::Guid:
        return std::nullopt;
    default:
        break;
    }
    const double number = toDouble(key) + 0.0;
    switch (kind) {
    case ColumnKind::Int16:
    case ColumnKind::Int32:
        if (std::trunc(number) != number || std::fabs(number) > 2147483648.0)
            return std::nullopt;
        return Value::ofInteger(static_cast<std::int64_t>(number));
    case ColumnKind::Float32: {
        const auto single = static_cast<float>(number);
        if (static_cast<double>(single) != number)
            return std::nullopt;
        return Value::ofFloat32(single);
    }
    case ColumnKind::Float64:
        return Value::ofFloat64(number);
    default:
        return std::nullopt;
    }
}

class IndexJoin final : public RowSource {
public:
    IndexJoin(RowSourcePtr outer, std::unique_ptr<TableReader> inner, IndexJoinPlan plan)
        : outer_(std::move(outer)), inner_(std::move(inner)), plan_(std::move(plan)) {
        row_.resize(plan_.outerWidth + plan_.innerWidth);
        keyKind_ = inner_->columns()[inner_->indexes()[plan_.index].columns.front()].kind;
    }

    void open(const EvalContext& outer) override {
        outerContext_ = &outer;
        if (!checked_) {
            checked_ = true;
            IndexCheck check = checkIndex(*inner_, plan_.index);
            warning = std::move(check.damage);
            if (check.index) {
                takeEntries(check.index);
                inner_->cachePages(cachedPages(check.index->tablePages));
            } else {
                fallBackToHashJoin();
            }
        }
        if (hashJoin_) {
            hashJoin_->open(outer);
            return;
        }
        outer_->open(outer);
        matching_ = false;
    }

    bool next() override {
        if (hashJoin_)
            return hashJoin_->next();
        while (true) {
            if (matching_ && nextMatch())
                return true;
            if (matching_ && !matchedAny_ && plan_.kind == ast::JoinKind::Left) {
                matching_ = false;
                placeOuter();
                std::fill(row_.begin() + static_cast<std::ptrdiff_t>(plan_.outerWidth), row_.end(),
                          Value{});
                return true;
            }
            if (!outer_->next())
                return false;
            startMatches();
        }
    }

    const Row& row() const override { return hashJoin_ ? hashJoin_->row() : row_; }

private:
    // The entries whose key is the outer row's.
    void startMatches() {
        matching_ = true;
        matchedAny_ = false;
        match_ = end_ = 0;
        const Value key = evaluate(*plan_.outerKey, outerContext_->inner(outer_->row()));
        const auto value = asColumnValue(keyKind_, key);
        const auto bytes = value ? inner_->indexKey(plan_.index, *value) : std::nullopt;
        if (!bytes || bytes->size() != keyLength_)
            return;
        const std::uint64_t number = keyNumber(bytes->data(), keyLength_);
        const auto range = std::equal_range(keys_.begin(), keys_.end(), number);
        match_ = static_cast<std::size_t>(range.first - keys_.begin());
        end_ = static_cast<std::size_t>(range.second - keys_.begin());
    }

    bool nextMatch() {
        while (match_ < end_) {
            moveToIndexedRow(*inner_, checkedIndex_->entries.rows[match_++]);
            placeOuter();
            for (std::size_t column : plan_.innerColumns)
                inner_->read(column, row_[plan_.outerWidth + column]);
            if (!plan_.residual || holds(*plan_.residual, outerContext_->inner(row_))) {
                matchedAny_ = true;
                return true;
            }
        }
        return false;
    }

    void placeOuter() {
        const Row& source = outer_->row();
        std::copy_n(source.begin(), plan_.outerWidth, row_.begin());
    }

    // The inner rows come in the order of the outer keys, from pages read
    // before as often as not: up to half the budget, of what the statement's
    // memory leaves, keeps pages at hand.
    std::size_t cachedPages(std::size_t tablePages) {
        constexpr std::size_t kPageBytes = 4096;
        constexpr std::size_t kUnbudgeted = std::size_t{32} << 20;
        const std::size_t allowed = (plan_.budget.bytes != 0 ? plan_.budget.bytes / 2 : kUnbudgeted) / kPageBytes;
        return held_.grow(std::min(tablePages, allowed) * kPageBytes) / kPageBytes;
    }

    // Every key of the index starts with the same byte (a value follows) and
    // has at most 8 more: as a number, a key compares in one step.
    void takeEntries(std::shared_ptr<const CheckedIndex> checked) {
        const IndexEntries& entries = checked->entries;
        const std::size_t length = entries.keyLength;
        keys_.resize(entries.rows.size());
        held_.resizeAnyway(held_.held() + keys_.size() * sizeof(std::uint64_t));
        for (std::size_t i = 0; i < keys_.size(); ++i)
            keys_[i] = keyNumber(entries.keys.data() + i * length, length);
        checkedIndex_ = std::move(checked);
        keyLength_ = length;
    }

    static std::uint64_t keyNumber(const char* bytes, std::size_t length) {
        std::uint64_t number = 0;
        for (std::size_t i = 1; i < length; ++i)
            number = (number << 8) | static_cast<unsigned char>(bytes[i]);
        return number;
    }

    // The index cannot be trusted: the inner table is read and hashed.
    void fallBackToHashJoin() {
        const std::size_t keyColumn = inner_->indexes()[plan_.index].columns.front();
        JoinPlan hashPlan;
        hashPlan.kind = plan_.kind;
        hashPlan.leftWidth = plan_.outerWidth;
        hashPlan.rightWidth = plan_.innerWidth;
        hashPlan.leftKeys.push_back(std::move(plan_.outerKey));
        hashPlan.rightKeys.push_back(makeExpr(ColumnExpr{0, keyColumn}, ExprType{}));
        hashPlan.residual = std::move(plan_.residual);
        hashPlan.budget = plan_.budget;
        hashJoin_ = makeJoin(std::move(outer_),
                             makeTableScan(std::move(inner_), std::move(plan_.innerColumns)),
                             std::move(hashPlan));
    }

    RowSourcePtr outer_;
    std::unique_ptr<TableReader> inner_;
    IndexJoinPlan plan_;
    ColumnKind keyKind_ = ColumnKind::Int32;
    bool checked_ = false;
    std::vector<std::uint64_t> keys_; // the index's keys in order, as numbers
    MemoryHold held_;                 // keys_ and the inner table's cached pages
    std::shared_ptr<const CheckedIndex> checkedIndex_; // their row pointers, shared
    std::size_t keyLength_ = 0;
    RowSourcePtr hashJoin_;
    const EvalContext* outerContext_ = nullptr;
    std::size_t match_ = 0;
    std::size_t end_ = 0;
    bool matching_ = false;
    bool matchedAny_ = false;
    Row row_;
};

} // namespace

RowSourcePtr makeIndexJoin(RowSourcePtr outer, std::unique_ptr<TableReader> inner,
                           IndexJoinPlan plan) {
    return std::make_unique<IndexJoin>(std::move(outer), std::move(inner), std::move(plan));
}

} // namespace kelvara::driver::sql
