#include "driver/sql/execute/external_sort.hpp"

#include "driver/core/statement_stop.hpp"


#include <algorithm>
#include <cstring>
#include <numeric>

namespace kelvara::driver::sql {

namespace {

// Eight bytes of the key from `start` as a number that orders as they do.
std::uint64_t prefixOf(std::string_view key, std::size_t start) {
    std::uint64_t prefix = 0;
    for (std::size_t i = start; i < start + 8; ++i) {
        const auto byte = i < key.size() ? static_cast<unsigned char>(key[i]) : 0U;
        prefix = (prefix << 8) | byte;
    }
    return prefix;
}

int compareKeys(std::string_view a, std::string_view b) {
    const int order = std::memcmp(a.data(), b.data(), std::min(a.size(), b.size()));
    if (order != 0)
        return order;
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

// A spilled row: the key's length, the key, the compact record.
void putSpilled(std::string_view key, std::string_view record, std::string& out) {
    const auto length = static_cast<std::uint32_t>(key.size());
    out.append(reinterpret_cast<const char*>(&length), sizeof length);
    out += key;
    out += record;
}

void splitSpilled(std::string_view spilled, std::string_view& key, std::string_view& record) {
    std::uint32_t length = 0;
    std::memcpy(&length, spilled.data(), sizeof length);
    key = spilled.substr(sizeof length, length);
    record = spilled.substr(sizeof length + length);
}

} // namespace

struct ExternalSorter::Cursor {
    SpillReader reader;
    std::size_t run;
    std::string_view key, record; // into reader's buffer, until it moves on
    Row row;                      // the record decoded, when comparing by values
};

ExternalSorter::ExternalSorter(std::vector<SortKey> keys, MemoryBudget budget)
    : keys_(keys), encoder_(std::move(keys)), budget_(budget), held_(budget.bytes) {}

ExternalSorter::~ExternalSorter() = default;

void ExternalSorter::clear() {
    entries_.clear();
    entries_.shrink_to_fit();
    data_.clear();
    data_.shrink_to_fit();
    encoder_.clear();
    byValues_ = false;
    position_ = 0;
    runs_.clear();
    spilledRuns_ = 0;
    cursors_.clear();
    heap_.clear();
    merging_ = false;
    file_.reset();
    held_.release();
}

void ExternalSorter::add(const Row& row) {
    if (width_ == 0 && row_.empty()) {
        width_ = row.size();
        row_.resize(width_);
    }
    if (data_.capacity() == 0 && budget_.bytes != 0) {
        // Grown in place, no copy of what came before; pages are taken (and
        // counted) only as rows fill them.
        data_.reserve(budget_.bytes);
        entries_.reserve(budget_.bytes / sizeof(Entry));
    }
    Entry entry;
    entry.offset = data_.size();
    if (!byValues_ && !encoder_.append(row, data_))
        byValues_ = true;
    entry.keyLength = static_cast<std::uint32_t>(data_.size() - entry.offset);
    entry.prefix = prefixOf(keyOf(entry), 0);
    entry.prefix2 = prefixOf(keyOf(entry), 8);
    packRow(row, width_, data_);
    entry.recordLength =
        static_cast<std::uint32_t>(data_.size() - entry.offset - entry.keyLength);
    entries_.push_back(entry);
    const std::size_t used = data_.size() + entries_.size() * sizeof(Entry);
    if (used > held_.held() && !held_.resize(used))
        spillMemory();
}

std::string_view ExternalSorter::keyOf(const Entry& entry) const {
    return std::string_view(data_).substr(entry.offset, entry.keyLength);
}

std::string_view ExternalSorter::recordOf(const Entry& entry) const {
    return std::string_view(data_).substr(entry.offset + entry.keyLength, entry.recordLength);
}

// Rows that tie keep the order they came in, which is the order of their
// places in data_.
bool ExternalSorter::entryBefore(const Entry& a, const Entry& b) const {
    if (a.prefix != b.prefix)
        return a.prefix < b.prefix;
    if (a.prefix2 != b.prefix2)
        return a.prefix2 < b.prefix2;
    const int order = compareKeys(keyOf(a), keyOf(b));
    if (order != 0)
        return order < 0;
    return a.offset < b.offset;
}

bool ExternalSorter::valuesBefore(const Row& a, const Row& b) const {
    return rowBefore(keys_, a, b);
}

void ExternalSorter::sortMemory() {
    if (byValues_) {
        sortMemoryByValues();
        return;
    }
    unsigned comparisons = 0; // a million rows take some twenty million
    std::sort(entries_.begin(), entries_.end(),
              [this, &comparisons](const Entry& a, const Entry& b) {
                  checkStop(comparisons);
                  return entryBefore(a, b);
              });
}

// The rare sort whose keys mix types that have no common byte order: each
// row is decoded once and the values compared as Access compares them.
void ExternalSorter::sortMemoryByValues() {
    std::vector<Row> rows(entries_.size(), Row(width_));
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        const std::string_view record = recordOf(entries_[i]);
        unpackRow(record.data(), record.size(), rows[i]);
    }
    std::vector<std::size_t> order(entries_.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return valuesBefore(rows[a], rows[b]);
    });
    std::vector<Entry> sorted;
    sorted.reserve(entries_.size());
    for (std::size_t i : order)
        sorted.push_back(entries_[i]);
    entries_ = std::move(sorted);
}

void ExternalSorter::spillMemory() {
    if (entries_.empty())
        return;
    sortMemory();
    if (!file_)
        file_ = std::make_unique<SpillFile>();
    Run run;
    run.begin = file_->flush();
    std::string spilled;
    for (const Entry& entry : entries_) {
        spilled.clear();
        putSpilled(keyOf(entry), recordOf(entry), spilled);
        file_->writeRecord(spilled);
    }
    run.end = file_->flush();
    runs_.push_back(run);
    ++spilledRuns_;
    forgetMemory();
}

// Gives the storage back: the statement's other collections may need the
// memory before the next run does.
void ExternalSorter::forgetMemory() {
    const std::size_t freed = data_.capacity() + entries_.capacity() * sizeof(Entry);
    entries_ = {};
    data_ = {};
    held_.release();
    returnFreedMemory(freed);
}

void ExternalSorter::yieldMemory() {
    if (!entries_.empty())
        spillMemory();
}

void ExternalSorter::finish() {
    position_ = 0;
    merging_ = false;
    if (runs_.empty()) {
        sortMemory();
        return;
    }
    spillMemory();
    mergeDown();
    startMerge();
}

// Each run being merged reads its own chunk of the file: a quarter of the
// budget bounds how many are merged at once. Past that, the earliest runs
// are merged into one, which takes their place at the front (so that rows
// that tie still come in the order they were added), until few enough
// remain.
void ExternalSorter::mergeDown() {
    constexpr std::size_t kUnbudgeted = std::size_t{64} << 20;
    const std::size_t budget = budget_.bytes != 0 ? budget_.bytes : kUnbudgeted;
    const std::size_t fanIn = std::max<std::size_t>(8, budget / 4 / SpillReader::kChunkBytes);
    while (runs_.size() > fanIn) {
        std::vector<Run> all = std::move(runs_);
        const auto firstOut = all.begin() + static_cast<std::ptrdiff_t>(fanIn);
        runs_.assign(all.begin(), firstOut);
        startMerge();
        Run merged;
        merged.begin = file_->flush();
        std::string spilled;
        while (nextMerged()) {
            const Cursor& cursor = *cursors_[heap_.front()];
            spilled.clear();
            putSpilled(cursor.key, cursor.record, spilled);
            file_->writeRecord(spilled);
        }
        merged.end = file_->flush();
        cursors_.clear();
        heap_.clear();
        merging_ = false;
        all.erase(all.begin() + 1, firstOut);
        all.front() = merged;
        runs_ = std::move(all);
    }
}

bool ExternalSorter::advance(Cursor& cursor) {
    std::string_view spilled;
    if (!cursor.reader.nextRecord(spilled))
        return false;
    splitSpilled(spilled, cursor.key, cursor.record);
    if (byValues_)
        unpackRow(cursor.record.data(), cursor.record.size(), cursor.row);
    return true;
}

// The heap's order puts the greatest first: "after" is its less-than. Ties
// go to the earlier run, keeping the sort stable.
bool ExternalSorter::cursorAfter(std::size_t a, std::size_t b) const {
    const Cursor& x = *cursors_[a];
    const Cursor& y = *cursors_[b];
    if (byValues_) {
        if (valuesBefore(y.row, x.row))
            return true;
        if (valuesBefore(x.row, y.row))
            return false;
    } else {
        const int order = compareKeys(x.key, y.key);
        if (order != 0)
            return order > 0;
    }
    return x.run > y.run;
}

void ExternalSorter::startMerge() {
    cursors_.clear();
    heap_.clear();
    for (std::size_t i = 0; i < runs_.size(); ++i) {
        auto cursor = std::make_unique<Cursor>(
            Cursor{SpillReader(*file_, runs_[i].begin, runs_[i].end), i, {}, {}, Row(width_)});
        if (advance(*cursor)) {
            cursors_.push_back(std::move(cursor));
            heap_.push_back(cursors_.size() - 1);
        }
    }
    std::make_heap(heap_.begin(), heap_.end(),
                   [this](std::size_t a, std::size_t b) { return cursorAfter(a, b); });
}

bool ExternalSorter::nextMerged() {
    const auto after = [this](std::size_t a, std::size_t b) { return cursorAfter(a, b); };
    if (merging_ && !heap_.empty()) {
        // The cursor whose row was handed out moves on.
        std::pop_heap(heap_.begin(), heap_.end(), after);
        if (advance(*cursors_[heap_.back()]))
            std::push_heap(heap_.begin(), heap_.end(), after);
        else
            heap_.pop_back();
    }
    merging_ = true;
    if (heap_.empty())
        return false;
    const std::string_view record = cursors_[heap_.front()]->record;
    unpackRow(record.data(), record.size(), row_);
    return true;
}

bool ExternalSorter::next() {
    if (!runs_.empty())
        return nextMerged();
    if (position_ >= entries_.size())
        return false;
    const std::string_view record = recordOf(entries_[position_++]);
    unpackRow(record.data(), record.size(), row_);
    return true;
}

} // namespace kelvara::driver::sql
