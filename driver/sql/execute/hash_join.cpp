// The hash join: equality keys, outer joins, spilling by partition.
#include "driver/sql/execute/operators.hpp"

#include "driver/core/statement_stop.hpp"
#include "driver/sql/execute/evaluate_expr.hpp"
#include "driver/sql/execute/held_rows.hpp"
#include "driver/sql/execute/key_table.hpp"
#include "driver/sql/execute/partitions.hpp"
#include "driver/sql/execute/row_key.hpp"

#include <algorithm>
#include <optional>
#include <string>

namespace kelvara::driver::sql {
namespace {

// Reads back the rows of one spilled partition.
class SpilledRows final : public RowSource {
public:
    SpilledRows(SpillReader reader, std::size_t width) : reader_(std::move(reader)), row_(width) {}
    void open(const EvalContext&) override {}
    bool next() override { return reader_.next(row_); }
    const Row& row() const override { return row_; }

private:
    SpillReader reader_;
    Row row_;
};

// Builds the side an outer join does not keep (the right one, or the left
// for RIGHT JOIN) into a table keyed by the join keys, then streams the
// other side through it. When the table outgrows the budget, both sides are
// dealt by key into spill partitions and joined one partition at a time.
class Join final : public RowSource {
public:
    Join(RowSourcePtr left, RowSourcePtr right, JoinPlan joinPlan)
        : left_(std::move(left)), right_(std::move(right)), plan_(std::move(joinPlan)),
          held_(plan_.budget.bytes), crossRows_(plan_.budget.bytes) {
        buildIsLeft_ = plan_.kind == ast::JoinKind::Right;
        row_.resize(plan_.leftWidth + plan_.rightWidth);
    }

    void open(const EvalContext& outer) override {
        outer_ = &outer;
        buildParts_.reset();
        probeParts_.reset();
        spilledProbe_.reset();
        crossReader_.reset();
        partition_ = 0;
        build();
        probe().open(outer);
        current_ = &probe();
        if (buildParts_) {
            spillProbeSide();
            nextPartition();
        }
        match_ = nullptr;
        matchedAny_ = false;
        probing_ = false;
    }

    bool next() override {
        while (true) {
            checkStop(); // a key with many matches gives rows without evaluating anything
            if (probing_ && advanceMatch())
                return true;
            if (probing_ && !matchedAny_ && keepsProbeSide()) {
                probing_ = false;
                placeProbe();
                placeNoBuildRow();
                return true;
            }
            probing_ = false;
            if (!current_->next()) {
                if (!buildParts_ || !nextPartition())
                    return false;
                continue;
            }
            startProbe();
        }
    }

    const Row& row() const override { return row_; }

private:
    RowSource& probe() { return buildIsLeft_ ? *right_ : *left_; }
    RowSource& buildSide() { return buildIsLeft_ ? *left_ : *right_; }
    std::size_t buildWidth() const { return buildIsLeft_ ? plan_.leftWidth : plan_.rightWidth; }
    std::size_t probeWidth() const { return buildIsLeft_ ? plan_.rightWidth : plan_.leftWidth; }
    const std::vector<BoundExprPtr>& buildKeys() const {
        return buildIsLeft_ ? plan_.leftKeys : plan_.rightKeys;
    }
    const std::vector<BoundExprPtr>& probeKeys() const {
        return buildIsLeft_ ? plan_.rightKeys : plan_.leftKeys;
    }
    bool keepsProbeSide() const {
        return plan_.kind == ast::JoinKind::Left || plan_.kind == ast::JoinKind::Right;
    }

    // The key of a row, or empty when a key is Null (Null equals nothing).
    std::optional<std::string> keyOf(const std::vector<BoundExprPtr>& keys, const Row& row) const {
        std::string key;
        const EvalContext context = outer_->inner(row);
        for (const BoundExprPtr& expr : keys) {
            const Value value = evaluate(*expr, context);
            if (value.isNull())
                return std::nullopt;
            appendKey(key, value);
        }
        return key;
    }

    // Keeps a build row's record under `key`.
    void keep(const std::string& key, std::string_view record) {
        bool added = false;
        keptRows_.add(table_.insert(key, added), record);
    }

    std::size_t tableFootprint() const { return table_.footprint() + keptRows_.footprint(); }

    void clearTable() {
        table_.clear();
        keptRows_.clear();
        held_.release();
    }

    // Keeps the build side's rows by key, or for a cross join all of them
    // in order: in memory up to the budget, beyond it in a temporary file
    // read again for each probe row.
    void build() {
        clearTable();
        crossRows_.clear();
        buildSide().open(*outer_);
        while (buildSide().next()) {
            const Row& row = buildSide().row();
            if (buildKeys().empty()) {
                crossRows_.add(row, buildWidth());
                continue;
            }
            const auto key = keyOf(buildKeys(), row);
            if (!key)
                continue;
            if (buildParts_) {
                buildParts_->add(*key, row, buildWidth());
                continue;
            }
            record_.clear();
            packRow(row, buildWidth(), record_);
            // The most the table holds while the row goes in: it spills
            // rather than take more than its share.
            if (!held_.resize(table_.footprintWhileAdding(key->size()) +
                              keptRows_.footprintWhileAdding(record_.size()))) {
                spillTable();
                buildParts_->add(*key, row, buildWidth());
                continue;
            }
            keep(*key, record_);
            held_.resize(tableFootprint());
        }
    }

    // The table no longer fits: it goes to partitions, and so will the rest.
    void spillTable() {
        buildParts_ = std::make_unique<Partitions>(0);
        Row kept(buildWidth());
        for (std::size_t number = 0; number < table_.size(); ++number) {
            const std::string key(table_.keyOf(number));
            for (auto place = keptRows_.first(number); place; place = KeyedRows::next(place)) {
                KeyedRows::read(place, kept.data(), kept.size());
                buildParts_->add(key, kept, kept.size());
            }
        }
        clearTable();
    }

    // Probe rows whose key is Null match nothing; they go to the first
    // partition, where an outer join still keeps them.
    void spillProbeSide() {
        probeParts_ = std::make_unique<Partitions>(0);
        while (probe().next()) {
            const auto key = keyOf(probeKeys(), probe().row());
            probeParts_->addTo(key ? probeParts_->partitionOf(*key) : 0, probe().row(), probeWidth());
        }
    }

    // Loads the next partition's build rows and reads its probe rows.
    bool nextPartition() {
        while (partition_ < Partitions::kCount) {
            const std::size_t p = partition_++;
            if (probeParts_->empty(p))
                continue;
            clearTable();
            if (!buildParts_->empty(p)) {
                SpillReader reader = buildParts_->reader(p);
                Row row(buildWidth());
                std::string_view record;
                while (reader.nextRecord(record)) {
                    unpackRow(record.data(), record.size(), row);
                    if (auto key = keyOf(buildKeys(), row)) {
                        // A partition holds a sixteenth of the rows that did
                        // not fit: counted, and kept even past the limit.
                        keep(*key, record);
                        held_.resizeAnyway(tableFootprint());
                    }
                }
            }
            spilledProbe_ = std::make_unique<SpilledRows>(probeParts_->reader(p), probeWidth());
            current_ = spilledProbe_.get();
            return true;
        }
        return false;
    }

    void startProbe() {
        probing_ = true;
        matchedAny_ = false;
        if (probeKeys().empty()) {
            match_ = nullptr;
            crossReader_.emplace(crossRows_.read());
            return;
        }
        const auto key = keyOf(probeKeys(), current_->row());
        const std::size_t found = key ? table_.find(*key) : KeyTable::kNotFound;
        match_ = found == KeyTable::kNotFound ? nullptr : keptRows_.first(found);
    }

    bool advanceMatch() {
        while (true) {
            // The build row goes straight from where it is kept into the output.
            Value* build = row_.data() + buildOffset();
            if (crossReader_) {
                if (!crossReader_->next(build, buildWidth())) {
                    crossReader_.reset();
                    return false;
                }
            } else if (match_) {
                KeyedRows::read(match_, build, buildWidth());
                match_ = KeyedRows::next(match_);
            } else {
                return false;
            }
            placeProbe();
            if (!plan_.residual || holds(*plan_.residual, outer_->inner(row_))) {
                matchedAny_ = true;
                return true;
            }
        }
    }

    std::size_t buildOffset() const { return buildIsLeft_ ? 0 : plan_.leftWidth; }

    void placeProbe() {
        const Row& source = current_->row();
        const std::size_t offset = buildIsLeft_ ? plan_.leftWidth : 0;
        std::copy_n(source.begin(), probeWidth(), row_.begin() + static_cast<std::ptrdiff_t>(offset));
    }

    // Nulls for the side an outer join has no row of.
    void placeNoBuildRow() {
        std::fill_n(row_.begin() + static_cast<std::ptrdiff_t>(buildOffset()), buildWidth(), Value{});
    }

    RowSourcePtr left_, right_;
    JoinPlan plan_;
    bool buildIsLeft_ = false;
    const EvalContext* outer_ = nullptr;
    MemoryHold held_; // of the statement's memory: what the table holds
    KeyTable table_;
    KeyedRows keptRows_; // by the key's number in table_
    std::string record_; // the build row being kept, packed
    RowStore crossRows_; // the build rows of a cross join
    std::optional<RowStore::Reader> crossReader_; // the next of them for the probe row
    std::unique_ptr<Partitions> buildParts_, probeParts_;
    std::size_t partition_ = 0;
    std::unique_ptr<SpilledRows> spilledProbe_;
    RowSource* current_ = nullptr; // the probe side, or a partition of it
    KeyedRows::Place match_ = nullptr; // the next build row of the probe row's key
    bool matchedAny_ = false;
    bool probing_ = false;
    Row row_;
};

} // namespace

RowSourcePtr makeJoin(RowSourcePtr left, RowSourcePtr right, JoinPlan joinPlan) {
    return std::make_unique<Join>(std::move(left), std::move(right), std::move(joinPlan));
}

} // namespace kelvara::driver::sql
