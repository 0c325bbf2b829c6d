// Grouping and the aggregates of Jet SQL.
#include "driver/sql/execute/operators.hpp"

#include "driver/core/memory_account.hpp"
#include "driver/core/statement_stop.hpp"
#include "driver/sql/execute/evaluate_expr.hpp"
#include "driver/sql/execute/external_sort.hpp"
#include "driver/sql/execute/held_rows.hpp"
#include "driver/sql/execute/key_table.hpp"
#include "driver/sql/execute/partitions.hpp"
#include "driver/sql/execute/row_key.hpp"
#include "driver/sql/jet/jet_values.hpp"
#include "driver/sql/jet/value_compare.hpp"

#include <algorithm>
#include <cmath>
#include <string>

namespace kelvara::driver::sql {
namespace {

// The running state of one aggregate over one group beyond its count,
// which lives apart: Count needs nothing more, and a group's counts side by
// side keep the memory a grouping touches per row small. The value is kept
// as its compact record: 48 bytes in all where a Value alone takes 104.
struct Accumulator {
    std::string value; // Sum, Min, Max, First, Last
    double mean = 0.0; // Avg, StDev, Var: Welford's running mean and squares
    double squares = 0.0;
};
static_assert(sizeof(Accumulator) <= 48);

// The heap block a record of `capacity` bytes takes beyond its string.
std::size_t heapOf(std::size_t capacity) {
    return capacity > 15 ? capacity + 1 : 0;
}

// The accumulator's value, decoded into `scratch`.
const Value& current(const Accumulator& a, Value& scratch) {
    unpackValues(a.value.data(), &scratch, 1);
    return scratch;
}

// Keeps `v` as the accumulator's value; what its record takes beyond what
// it took is added to `heap`.
void keep(Accumulator& a, const Value& v, std::size_t& heap) {
    const std::size_t before = heapOf(a.value.capacity());
    a.value.clear();
    packValue(v, a.value);
    heap += heapOf(a.value.capacity()) - before;
}

bool onlyCounts(AggregateKind kind) {
    return kind == AggregateKind::CountRows || kind == AggregateKind::Count;
}

// `a` is not touched for Count and Count(*). What a value kept takes beyond
// what was kept before is added to `heap`; `scratch` is any Value to decode
// into.
void accumulate(AggregateKind kind, std::int64_t& count, Accumulator* a, const Value& v,
                Value& scratch, std::size_t& heap) {
    if (kind == AggregateKind::CountRows) {
        ++count;
        return;
    }
    if (v.isNull())
        return; // every aggregate but Count(*) passes over Nulls
    ++count;
    switch (kind) {
    case AggregateKind::Count:
    case AggregateKind::CountRows:
        break;
    case AggregateKind::Sum:
        keep(*a, count == 1 ? numericOperand(v)
                            : arithmetic(ast::BinaryOp::Add, current(*a, scratch), v),
             heap);
        break;
    case AggregateKind::Min:
        if (count == 1 || compareForSql(v, current(*a, scratch)) < 0)
            keep(*a, v, heap);
        break;
    case AggregateKind::Max:
        if (count == 1 || compareForSql(v, current(*a, scratch)) > 0)
            keep(*a, v, heap);
        break;
    case AggregateKind::First:
        if (count == 1)
            keep(*a, v, heap);
        break;
    case AggregateKind::Last:
        keep(*a, v, heap);
        break;
    default: {
        const double x = toDouble(numericOperand(v));
        const double delta = x - a->mean;
        a->mean += delta / static_cast<double>(count);
        a->squares += delta * (x - a->mean);
        break;
    }
    }
}

Value finish(AggregateKind kind, std::int64_t count, const Accumulator* a) {
    const auto n = static_cast<double>(count);
    switch (kind) {
    case AggregateKind::CountRows:
    case AggregateKind::Count:
        return Value::ofInteger(count);
    case AggregateKind::Avg:
        return count == 0 ? Value{} : Value::ofFloat64(a->mean);
    case AggregateKind::Var:
        return count < 2 ? Value{} : Value::ofFloat64(a->squares / (n - 1));
    case AggregateKind::VarP:
        return count == 0 ? Value{} : Value::ofFloat64(a->squares / n);
    case AggregateKind::StDev:
        return count < 2 ? Value{} : Value::ofFloat64(std::sqrt(a->squares / (n - 1)));
    case AggregateKind::StDevP:
        return count == 0 ? Value{} : Value::ofFloat64(std::sqrt(a->squares / n));
    default: {
        Value value;
        if (count != 0)
            current(*a, value);
        return value;
    }
    }
}

// Groups in a hash table while it fits the budget; rows of groups that do
// not fit go to spill partitions, each grouped on its own afterwards. A
// group lives wholly in memory or wholly in one partition, so First and Last
// see its rows in input order. The groups come out sorted by their keys;
// HAVING drops groups before they are sorted.
class Aggregate final : public RowSource {
public:
    Aggregate(RowSourcePtr input, std::vector<BoundExprPtr> keys,
              std::vector<AggregateCall> aggregates, MemoryBudget budget, BoundExprPtr having)
        : input_(std::move(input)), keys_(std::move(keys)), aggregates_(std::move(aggregates)),
          having_(std::move(having)), budget_(budget), sorter_(keyOrder(keys_.size()), budget),
          stateful_(std::any_of(aggregates_.begin(), aggregates_.end(),
                                [](const AggregateCall& call) { return !onlyCounts(call.kind); })) {}

    void open(const EvalContext& outer) override {
        outer_ = &outer;
        sorter_.clear();
        input_->open(outer);
        Groups groups(budget_.bytes);
        std::unique_ptr<Partitions> overflow;
        Row prepared(keys_.size() + aggregates_.size());
        while (input_->next()) {
            checkStop(); // Count(*) evaluates nothing per row
            prepare(outer.inner(input_->row()), prepared);
            consume(prepared, groups, overflow, 0);
        }
        if (keys_.empty() && groups.keys.size() == 0)
            addGroup(groups, {});
        emit(groups);
        if (overflow)
            drain(*overflow);
        sorter_.finish();
    }

    bool next() override { return sorter_.next(); }
    const Row& row() const override { return sorter_.row(); }

private:
    // Each group's key values, then its aggregates' counts and states,
    // aggregates_.size() per group, by the group's number in `table`.
    struct Groups {
        explicit Groups(std::size_t ownLimit) : held(ownLimit) {}
        KeyTable table;
        HeldRows keys; // each group's key values, packed
        std::vector<std::int64_t> counts;
        std::vector<Accumulator> states; // empty when every aggregate counts
        std::size_t stateHeaps = 0; // what the states' values take beyond them
        std::size_t used = 0;
        MemoryHold held; // of the statement's memory: `used`
        bool full = false; // the memory would not hold another group
    };

    static std::vector<SortKey> keyOrder(std::size_t count) {
        std::vector<SortKey> order;
        for (std::size_t i = 0; i < count; ++i)
            order.push_back(SortKey{i, false});
        return order;
    }

    // The row's group keys followed by the aggregates' arguments.
    // Count(*)'s slot has no argument and stays Null.
    void prepare(const EvalContext& context, Row& prepared) const {
        for (std::size_t i = 0; i < keys_.size(); ++i)
            prepared[i] = evaluate(*keys_[i], context);
        for (std::size_t i = 0; i < aggregates_.size(); ++i) {
            const AggregateCall& call = aggregates_[i];
            if (call.argument)
                prepared[keys_.size() + i] = evaluate(*call.argument, context);
        }
    }

    void consume(const Row& prepared, Groups& groups, std::unique_ptr<Partitions>& overflow,
                 unsigned level) {
        key_.clear();
        for (std::size_t i = 0; i < keys_.size(); ++i)
            appendKey(key_, prepared[i]);
        std::size_t group = groups.table.find(key_);
        if (group == KeyTable::kNotFound) {
            record_.clear();
            packRow(prepared, keys_.size(), record_);
            if (!groups.full && !groups.held.resize(whileAdding(groups)))
                groups.full = true;
            if (groups.full && level <= Partitions::kMaxLevel) {
                if (!overflow)
                    overflow = std::make_unique<Partitions>(level);
                overflow->add(key_, prepared, prepared.size());
                return;
            }
            group = addGroup(groups, record_);
        }
        const std::size_t first = group * aggregates_.size();
        std::size_t heap = 0;
        for (std::size_t i = 0; i < aggregates_.size(); ++i) {
            Accumulator* state = stateful_ ? &groups.states[first + i] : nullptr;
            accumulate(aggregates_[i].kind, groups.counts[first + i], state,
                       prepared[keys_.size() + i], scratch_, heap);
        }
        if (heap != 0) {
            // A longer text kept (Min, First...): taken already, so counted anyway.
            groups.stateHeaps += heap;
            groups.used += heap;
            groups.held.resizeAnyway(std::max(groups.held.held(), groups.used));
        }
    }

    // A new group of key key_, its values packed in `keyRecord`.
    std::size_t addGroup(Groups& groups, std::string_view keyRecord) {
        bool added = false;
        const std::size_t group = groups.table.insert(key_, added);
        groups.keys.add(keyRecord);
        groups.counts.resize(groups.counts.size() + aggregates_.size());
        if (stateful_)
            groups.states.resize(groups.states.size() + aggregates_.size());
        // What the groups hold, their arrays' spare room included.
        groups.used = groups.table.footprint() + groups.keys.footprint() +
                      groups.counts.capacity() * sizeof(std::int64_t) +
                      groups.states.capacity() * sizeof(Accumulator) + groups.stateHeaps;
        groups.held.resizeAnyway(std::max(groups.held.held(), groups.used));
        return group;
    }

    // The most the groups hold while one more is added (key_, its values
    // in record_): the arrays that grow are copied while the old ones still
    // live.
    std::size_t whileAdding(const Groups& groups) const {
        const auto growth = [](const auto& array, std::size_t more) -> std::size_t {
            using Item = typename std::decay_t<decltype(array)>::value_type;
            return array.size() + more > array.capacity()
                       ? std::max(array.capacity() * 2, array.size() + more) * sizeof(Item)
                       : 0;
        };
        return groups.used - groups.table.footprint() - groups.keys.footprint() +
               groups.table.footprintWhileAdding(key_.size()) +
               groups.keys.footprintWhileAdding(record_.size()) +
               growth(groups.counts, aggregates_.size()) +
               (stateful_ ? growth(groups.states, aggregates_.size()) : 0);
    }

    // The groups go to the sorter. Their memory counts until it is given
    // back, after the last of them: the sorter takes what is left beside it.
    void emit(Groups& groups) {
        groups.table.clear();
        Row row(keys_.size() + aggregates_.size());
        HeldRows::Reader keys(groups.keys);
        for (std::size_t g = 0; keys.next(row.data(), keys_.size()); ++g) {
            for (std::size_t i = 0; i < aggregates_.size(); ++i) {
                const std::size_t at = g * aggregates_.size() + i;
                row[keys_.size() + i] = finish(aggregates_[i].kind, groups.counts[at],
                                               stateful_ ? &groups.states[at] : nullptr);
            }
            if (!having_ || holds(*having_, outer_->inner(row)))
                sorter_.add(row);
        }
        groups.keys.clear();
        groups.counts = {};
        groups.states = {};
        groups.stateHeaps = 0;
        groups.held.release();
        returnFreedMemory(groups.used);
        groups.used = 0;
        groups.full = false;
    }

    void drain(Partitions& partitions) {
        for (std::size_t p = 0; p < Partitions::kCount; ++p) {
            if (partitions.empty(p))
                continue;
            sorter_.yieldMemory(); // the groups of this partition come first
            Groups groups(budget_.bytes);
            std::unique_ptr<Partitions> overflow;
            SpillReader reader = partitions.reader(p);
            Row prepared(keys_.size() + aggregates_.size());
            while (reader.next(prepared))
                consume(prepared, groups, overflow, partitions.level() + 1);
            emit(groups);
            if (overflow)
                drain(*overflow);
        }
    }

    RowSourcePtr input_;
    std::vector<BoundExprPtr> keys_;
    std::vector<AggregateCall> aggregates_;
    BoundExprPtr having_; // over a group's row; empty: none
    MemoryBudget budget_;
    const EvalContext* outer_ = nullptr;
    ExternalSorter sorter_;
    bool stateful_; // some aggregate keeps more than a count
    std::string key_;
    std::string record_; // a new group's key values, packed
    Value scratch_;      // an accumulator's value, decoded
};

} // namespace

RowSourcePtr makeAggregate(RowSourcePtr input, std::vector<BoundExprPtr> keys,
                           std::vector<AggregateCall> aggregates, MemoryBudget budget,
                           BoundExprPtr having) {
    return std::make_unique<Aggregate>(std::move(input), std::move(keys), std::move(aggregates),
                                       budget, std::move(having));
}

} // namespace kelvara::driver::sql
