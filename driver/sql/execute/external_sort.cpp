#include "driver/sql/execute/external_sort.hpp"

#include "driver/sql/value_compare.hpp"

#include <algorithm>

namespace kelvara::driver::sql {

namespace {

// Nulls lowest; values Access cannot order against each other tie.
int orderOf(const Value& x, const Value& y) {
    if (x.isNull() || y.isNull())
        return x.isNull() == y.isNull() ? 0 : (x.isNull() ? -1 : 1);
    const int order = compareValues(x, y);
    return order == kIncomparable ? 0 : order;
}

} // namespace

struct ExternalSorter::Cursor {
    SpillReader reader;
    std::size_t run;
    Row row;
};

ExternalSorter::ExternalSorter(std::vector<SortKey> keys, MemoryBudget budget)
    : keys_(std::move(keys)), budget_(budget) {}

ExternalSorter::~ExternalSorter() = default;

void ExternalSorter::clear() {
    entries_.clear();
    entries_.shrink_to_fit();
    records_.clear();
    records_.shrink_to_fit();
    used_ = 0;
    position_ = 0;
    runs_.clear();
    cursors_.clear();
    heap_.clear();
    file_.reset();
}

void ExternalSorter::add(const Row& row) {
    if (width_ == 0 && row_.empty()) {
        width_ = row.size();
        row_.resize(width_);
    }
    Entry entry;
    entry.keys.reserve(keys_.size());
    for (const SortKey& key : keys_)
        entry.keys.push_back(row[key.slot]);
    entry.record = records_.size();
    packRow(row, width_, records_);
    used_ += sizeof(Entry) + footprint(entry.keys) + (records_.size() - entry.record);
    entries_.push_back(std::move(entry));
    // The vectors grow by doubling: count what they hold, not what they
    // reserved, and leave the slack to the budget's margin.
    if (budget_.bytes != 0 && used_ > budget_.bytes)
        spillMemory();
}

bool ExternalSorter::entryBefore(const Entry& a, const Entry& b) const {
    for (std::size_t i = 0; i < keys_.size(); ++i) {
        const int order = orderOf(a.keys[i], b.keys[i]);
        if (order != 0)
            return (order < 0) != keys_[i].descending;
    }
    return false;
}

void ExternalSorter::sortMemory() {
    std::stable_sort(entries_.begin(), entries_.end(),
                     [this](const Entry& a, const Entry& b) { return entryBefore(a, b); });
}

void ExternalSorter::spillMemory() {
    if (entries_.empty())
        return;
    sortMemory();
    if (!file_)
        file_ = std::make_unique<SpillFile>();
    Run run;
    run.begin = file_->flush();
    for (const Entry& entry : entries_) {
        unpackRow(records_.data() + entry.record, records_.size() - entry.record, row_);
        file_->write(row_, width_);
    }
    run.end = file_->flush();
    runs_.push_back(run);
    entries_.clear();
    entries_.shrink_to_fit();
    records_.clear();
    records_.shrink_to_fit();
    used_ = 0;
}

void ExternalSorter::finish() {
    position_ = 0;
    if (runs_.empty()) {
        sortMemory();
        return;
    }
    spillMemory();
    startMerge();
}

void ExternalSorter::startMerge() {
    cursors_.clear();
    heap_.clear();
    for (std::size_t i = 0; i < runs_.size(); ++i) {
        auto cursor = std::make_unique<Cursor>(
            Cursor{SpillReader(*file_, runs_[i].begin, runs_[i].end), i, Row(width_)});
        if (cursor->reader.next(cursor->row)) {
            cursors_.push_back(std::move(cursor));
            heap_.push_back(cursors_.size() - 1);
        }
    }
    // The heap's order puts the greatest first: "after" is its less-than.
    // Ties go to the earlier run, keeping the sort stable.
    auto after = [this](std::size_t a, std::size_t b) {
        const Cursor& x = *cursors_[a];
        const Cursor& y = *cursors_[b];
        for (const SortKey& key : keys_) {
            const int order = orderOf(x.row[key.slot], y.row[key.slot]);
            if (order != 0)
                return (order > 0) != key.descending;
        }
        return x.run > y.run;
    };
    std::make_heap(heap_.begin(), heap_.end(), after);
    mergeOrder_ = after;
}

bool ExternalSorter::nextMerged() {
    if (position_ > 0) {
        // The row handed out goes back to its cursor, which moves on.
        std::swap(row_, cursors_[handedOut_]->row);
        std::pop_heap(heap_.begin(), heap_.end(), mergeOrder_);
        Cursor& last = *cursors_[heap_.back()];
        if (last.reader.next(last.row))
            std::push_heap(heap_.begin(), heap_.end(), mergeOrder_);
        else
            heap_.pop_back();
    }
    if (heap_.empty())
        return false;
    ++position_;
    std::swap(row_, cursors_[heap_.front()]->row);
    handedOut_ = heap_.front();
    return true;
}

bool ExternalSorter::next() {
    if (!runs_.empty())
        return nextMerged();
    if (position_ >= entries_.size())
        return false;
    const Entry& entry = entries_[position_++];
    unpackRow(records_.data() + entry.record, records_.size() - entry.record, row_);
    return true;
}

} // namespace kelvara::driver::sql
