#include "driver/sql/execute/index_scan.hpp"

#include "driver/core/memory_account.hpp"
#include "driver/sql/execute/checked_index.hpp"

#include <algorithm>
#include <string_view>
#include <unordered_set>

namespace kelvara::driver::sql {
namespace {

class IndexScan final : public RowSource {
public:
    IndexScan(std::unique_ptr<TableReader> reader, std::vector<std::size_t> columns,
              std::size_t index, std::vector<KeyRange> ranges, std::optional<IndexKeyList> list)
        : reader_(std::move(reader)), columns_(std::move(columns)), index_(index),
          ranges_(std::move(ranges)), list_(std::move(list)) {
        row_.resize(reader_->columns().size());
    }

    void open(const EvalContext&) override {
        position_ = 0;
        if (!checked_) {
            checked_ = true;
            pointers_ = collectPointers();
            if (pointers_) // counted, though not refused: the scan it saves would take more
                held_.resizeAnyway(pointers_->size() * sizeof(std::uint32_t));
        }
        if (!pointers_)
            reader_->rewind();
    }

    bool next() override {
        if (!pointers_)
            return reader_->next() && readColumns();
        if (position_ >= pointers_->size())
            return false;
        // The index was checked against the table's rows.
        moveToIndexedRow(*reader_, (*pointers_)[position_++]);
        return readColumns();
    }

    const Row& row() const override { return row_; }

private:
    // The pointers of every range (or listed key) in the checked entries,
    // each row once; empty when the index cannot answer one of them.
    std::optional<std::vector<std::uint32_t>> collectPointers() {
        IndexCheck check = checkIndex(*reader_, index_);
        warning = std::move(check.damage);
        if (!check.index)
            return std::nullopt;
        if (list_) {
            if (list_->unencodable || list_->keyLength != check.index->entries.keyLength)
                return std::nullopt;
            return rowsOfKeys(*check.index, list_->keys);
        }
        std::vector<std::uint32_t> all;
        std::unordered_set<std::uint32_t> seen;
        const std::vector<std::uint32_t>& rows = check.index->entries.rows;
        for (const KeyRange& range : ranges_) {
            const auto found =
                entriesBetween(*reader_, index_, *check.index, range.low, range.high);
            if (!found)
                return std::nullopt;
            for (std::size_t i = found->first; i < found->second; ++i) {
                if (ranges_.size() == 1 || seen.insert(rows[i]).second)
                    all.push_back(rows[i]);
            }
        }
        return all;
    }

    bool readColumns() {
        for (std::size_t column : columns_)
            reader_->read(column, row_[column]);
        return true;
    }

    std::unique_ptr<TableReader> reader_;
    std::vector<std::size_t> columns_;
    std::size_t index_;
    std::vector<KeyRange> ranges_;
    std::optional<IndexKeyList> list_;
    bool checked_ = false;
    std::optional<std::vector<std::uint32_t>> pointers_;
    MemoryHold held_;
    std::size_t position_ = 0;
    Row row_;
};

class IndexEnd final : public RowSource {
public:
    IndexEnd(TableReader& reader, std::size_t column, std::size_t index, bool greatest,
             RowSourcePtr fallback)
        : reader_(reader), column_(column), index_(index), greatest_(greatest),
          fallback_(std::move(fallback)), row_(1) {}

    void open(const EvalContext& outer) override {
        done_ = false;
        if (!checked_) {
            checked_ = true;
            IndexCheck check = checkIndex(reader_, index_);
            warning = std::move(check.damage);
            usingFallback_ = !check.index;
            if (check.index && !check.index->entries.rows.empty()) {
                const auto& rows = check.index->entries.rows;
                end_ = greatest_ ? rows.back() : rows.front();
            }
        }
        if (usingFallback_) {
            fallback_->open(outer);
            return;
        }
        row_[0] = Value{};
        if (!end_)
            return;
        moveToIndexedRow(reader_, *end_);
        reader_.read(column_, row_[0]);
    }

    bool next() override {
        if (usingFallback_)
            return fallback_->next();
        if (done_)
            return false;
        done_ = true;
        return true;
    }

    const Row& row() const override { return usingFallback_ ? fallback_->row() : row_; }

private:
    TableReader& reader_;
    std::size_t column_;
    std::size_t index_;
    bool greatest_;
    RowSourcePtr fallback_;
    bool checked_ = false;
    bool usingFallback_ = false;
    std::optional<std::uint32_t> end_; // the pointer of the first (last) non-Null entry
    bool done_ = false;
    Row row_;
};

class IndexOrderScan final : public RowSource {
public:
    IndexOrderScan(std::unique_ptr<TableReader> reader, std::vector<std::size_t> columns,
                   std::size_t index, MemoryBudget budget)
        : reader_(std::move(reader)), columns_(std::move(columns)), index_(index),
          budget_(budget) {
        row_.resize(reader_->columns().size());
    }

    void open(const EvalContext& outer) override {
        if (!checked_) {
            checked_ = true;
            IndexCheck check = checkIndex(*reader_, index_);
            warning = std::move(check.damage);
            if (check.index)
                takeOrder(*check.index);
            else
                fallBackToSort();
        }
        if (sorted_) {
            sorted_->open(outer);
            return;
        }
        position_ = 0;
    }

    bool next() override {
        if (sorted_)
            return sorted_->next();
        if (position_ >= order_.size())
            return false;
        moveToIndexedRow(*reader_, order_[position_++]);
        for (std::size_t column : columns_)
            reader_->read(column, row_[column]);
        return true;
    }

    const Row& row() const override { return sorted_ ? sorted_->row() : row_; }

private:
    void takeOrder(const CheckedIndex& checked) {
        order_ = checked.entries.nullRows;
        order_.insert(order_.end(), checked.entries.rows.begin(), checked.entries.rows.end());
        // Rows in another order than the table's come back to pages read
        // before: half the budget keeps pages at hand.
        constexpr std::size_t kPageBytes = 4096;
        constexpr std::size_t kUnbudgeted = std::size_t{32} << 20;
        const std::size_t allowed = (budget_.bytes != 0 ? budget_.bytes / 2 : kUnbudgeted) / kPageBytes;
        held_.resizeAnyway(order_.size() * sizeof(std::uint32_t));
        reader_->cachePages(held_.grow(std::min(checked.tablePages, allowed) * kPageBytes) / kPageBytes);
    }

    void fallBackToSort() {
        const std::size_t keyColumn = reader_->indexes()[index_].columns.front();
        sorted_ = makeSort(makeTableScan(std::move(reader_), std::move(columns_)),
                           {SortKey{keyColumn, false}}, budget_);
    }

    std::unique_ptr<TableReader> reader_;
    std::vector<std::size_t> columns_;
    std::size_t index_;
    MemoryBudget budget_;
    bool checked_ = false;
    std::vector<std::uint32_t> order_;
    MemoryHold held_; // order_ and the table's cached pages
    std::size_t position_ = 0;
    RowSourcePtr sorted_;
    Row row_;
};

} // namespace

RowSourcePtr makeIndexEnd(TableReader& reader, std::size_t column, std::size_t index,
                          bool greatest, RowSourcePtr fallback) {
    return std::make_unique<IndexEnd>(reader, column, index, greatest, std::move(fallback));
}

RowSourcePtr makeIndexOrderScan(std::unique_ptr<TableReader> reader, std::vector<std::size_t> columns,
                                std::size_t index, MemoryBudget budget) {
    return std::make_unique<IndexOrderScan>(std::move(reader), std::move(columns), index, budget);
}

RowSourcePtr makeIndexScan(std::unique_ptr<TableReader> reader, std::vector<std::size_t> columns,
                           std::size_t index, std::vector<KeyRange> ranges) {
    return std::make_unique<IndexScan>(std::move(reader), std::move(columns), index,
                                       std::move(ranges), std::nullopt);
}

RowSourcePtr makeIndexListScan(std::unique_ptr<TableReader> reader, std::vector<std::size_t> columns,
                               std::size_t index, IndexKeyList keys) {
    return std::make_unique<IndexScan>(std::move(reader), std::move(columns), index,
                                       std::vector<KeyRange>{}, std::move(keys));
}

IndexKeyList indexKeysOf(const TableReader& table, std::size_t index,
                         const std::vector<Value>& values) {
    IndexKeyList list;
    std::string unsorted;
    for (const Value& value : values) {
        const auto key = table.indexKey(index, value);
        if (!key || key->empty() || (list.keyLength != 0 && key->size() != list.keyLength)) {
            list.unencodable = true;
            return list;
        }
        list.keyLength = key->size();
        unsorted += *key;
    }
    const std::size_t length = list.keyLength;
    auto keyAt = [&](std::uint32_t i) { return std::string_view(unsorted).substr(i * length, length); };
    std::vector<std::uint32_t> order(values.size());
    for (std::uint32_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) { return keyAt(a) < keyAt(b); });
    list.keys.reserve(unsorted.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (i == 0 || keyAt(order[i]) != keyAt(order[i - 1]))
            list.keys += keyAt(order[i]);
    }
    return list;
}

} // namespace kelvara::driver::sql
