// The hash join: equality keys, outer joins, spilling by partition.
#include "driver/sql/execute/operators.hpp"

#include "driver/core/statement_stop.hpp"
#include "driver/sql/execute/evaluate_expr.hpp"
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
          held_(plan_.budget.bytes) {
        buildIsLeft_ = plan_.kind == ast::JoinKind::Right;
        row_.resize(plan_.leftWidth + plan_.rightWidth);
    }

    void open(const EvalContext& outer) override {
        outer_ = &outer;
        buildParts_.reset();
        probeParts_.reset();
        spilledProbe_.reset();
        crossFile_.reset();
        crossReader_.reset();
        partition_ = 0;
        build();
        probe().open(outer);
        current_ = &probe();
        if (buildParts_) {
            spillProbeSide();
            nextPartition();
        }
        matches_ = nullptr;
        matchIndex_ = 0;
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
                placeBuild(nullptr);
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

    // The build rows kept under `key`, a new empty list for a new key.
    std::vector<Row>& rowsOf(const std::string& key) {
        bool added = false;
        const std::size_t number = table_.insert(key, added);
        if (added)
            keptRows_.emplace_back();
        return keptRows_[number];
    }

    void clearTable() {
        table_.clear();
        keptRows_.clear();
        keptRows_.shrink_to_fit();
        returnFreedMemory(used_);
        used_ = 0;
        held_.release();
    }

    void build() {
        clearTable();
        allRows_.clear();
        buildSide().open(*outer_);
        while (buildSide().next()) {
            const Row& row = buildSide().row();
            if (buildKeys().empty()) {
                keepCrossRow(row);
                continue;
            }
            const auto key = keyOf(buildKeys(), row);
            if (!key)
                continue;
            if (buildParts_) {
                buildParts_->add(*key, row, buildWidth());
                continue;
            }
            Row kept(row.begin(), row.begin() + static_cast<std::ptrdiff_t>(buildWidth()));
            used_ += key->size() + 64 + footprint(kept);
            rowsOf(*key).push_back(std::move(kept));
            if (!held_.resize(used_))
                spillTable();
        }
    }

    // A cross join keeps the rows of its build side in memory up to the
    // budget, and beyond it in a temporary file read again for each probe row.
    void keepCrossRow(const Row& row) {
        if (crossFile_) {
            crossFile_->write(row, buildWidth());
            return;
        }
        allRows_.emplace_back(row.begin(), row.begin() + static_cast<std::ptrdiff_t>(buildWidth()));
        used_ += footprint(allRows_.back()) + sizeof(Row);
        if (held_.resize(used_))
            return;
        crossFile_ = std::make_unique<SpillFile>();
        for (const Row& kept : allRows_)
            crossFile_->write(kept, buildWidth());
        allRows_.clear();
        allRows_.shrink_to_fit();
        returnFreedMemory(used_);
        used_ = 0;
        held_.release();
    }

    // The table no longer fits: it goes to partitions, and so will the rest.
    void spillTable() {
        buildParts_ = std::make_unique<Partitions>(0);
        for (std::size_t number = 0; number < keptRows_.size(); ++number) {
            const std::string key(table_.keyOf(number));
            for (const Row& row : keptRows_[number])
                buildParts_->add(key, row, buildWidth());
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
                while (reader.next(row)) {
                    if (auto key = keyOf(buildKeys(), row)) {
                        // A partition holds a sixteenth of the rows that did
                        // not fit: counted, and kept even past the limit.
                        used_ += key->size() + 64 + footprint(row);
                        held_.resizeAnyway(used_);
                        rowsOf(*key).push_back(row);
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
        matchIndex_ = 0;
        if (probeKeys().empty()) {
            if (crossFile_) {
                matches_ = nullptr;
                crossEnd_ = crossFile_->flush();
                crossReader_ = std::make_unique<SpillReader>(*crossFile_, 0, crossEnd_);
                crossRow_.assign(buildWidth(), Value{});
                return;
            }
            matches_ = &allRows_;
            return;
        }
        const auto key = keyOf(probeKeys(), current_->row());
        const std::size_t found = key ? table_.find(*key) : KeyTable::kNotFound;
        matches_ = found == KeyTable::kNotFound ? nullptr : &keptRows_[found];
    }

    bool advanceMatch() {
        if (crossReader_) {
            while (crossReader_->next(crossRow_)) {
                placeProbe();
                placeBuild(&crossRow_);
                if (!plan_.residual || holds(*plan_.residual, outer_->inner(row_))) {
                    matchedAny_ = true;
                    return true;
                }
            }
            crossReader_.reset();
            return false;
        }
        if (matches_ == nullptr)
            return false;
        while (matchIndex_ < matches_->size()) {
            placeProbe();
            placeBuild(&(*matches_)[matchIndex_++]);
            if (!plan_.residual || holds(*plan_.residual, outer_->inner(row_))) {
                matchedAny_ = true;
                return true;
            }
        }
        return false;
    }

    void placeProbe() {
        const Row& source = current_->row();
        const std::size_t offset = buildIsLeft_ ? plan_.leftWidth : 0;
        std::copy_n(source.begin(), probeWidth(), row_.begin() + static_cast<std::ptrdiff_t>(offset));
    }

    void placeBuild(const Row* source) {
        const std::size_t offset = buildIsLeft_ ? 0 : plan_.leftWidth;
        for (std::size_t i = 0; i < buildWidth(); ++i)
            row_[offset + i] = source ? (*source)[i] : Value{};
    }

    RowSourcePtr left_, right_;
    JoinPlan plan_;
    bool buildIsLeft_ = false;
    const EvalContext* outer_ = nullptr;
    MemoryHold held_; // of the statement's memory: used_
    KeyTable table_;
    std::vector<std::vector<Row>> keptRows_; // by the key's number in table_
    std::size_t used_ = 0;
    std::vector<Row> allRows_;
    std::unique_ptr<SpillFile> crossFile_; // the build rows of a cross join past the budget
    std::uint64_t crossEnd_ = 0;
    std::unique_ptr<SpillReader> crossReader_;
    Row crossRow_;
    std::unique_ptr<Partitions> buildParts_, probeParts_;
    std::size_t partition_ = 0;
    std::unique_ptr<SpilledRows> spilledProbe_;
    RowSource* current_ = nullptr; // the probe side, or a partition of it
    const std::vector<Row>* matches_ = nullptr;
    std::size_t matchIndex_ = 0;
    bool matchedAny_ = false;
    bool probing_ = false;
    Row row_;
};

} // namespace

RowSourcePtr makeJoin(RowSourcePtr left, RowSourcePtr right, JoinPlan joinPlan) {
    return std::make_unique<Join>(std::move(left), std::move(right), std::move(joinPlan));
}

} // namespace kelvara::driver::sql
