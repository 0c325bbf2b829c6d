/*
 * Turns an IN list into a hash set where numbers of any numeric type share a key when equal as
 * doubles, and texts share one when foldText makes them equal. find answers 1 for a match, 0 for
 * none, -1 when there is no match but the list held a Null, and nullopt when the set cannot
 * decide. held_ charges the set's memory as it grows.
 */
#include "driver/sql/execute/in_list_set.hpp"

#include "driver/core/statement_stop.hpp"
#include "driver/core/text.hpp"
#include "driver/sql/jet/jet_values.hpp"
#include "driver/sql/jet/value_compare.hpp"

#include <cmath>
#include <cstring>

namespace kelvara::driver::sql {
namespace {

// The key `value` is found by, or false when it has none.
bool keyOf(const Value& value, std::string& key) {
    key.clear();
    switch (value.type) {
    case Value::Type::Text:
        key += 't';
        key += foldText(value.bytes);
        return true;
    case Value::Type::Bool:
    case Value::Type::Integer:
    case Value::Type::Money:
    case Value::Type::Decimal:
    case Value::Type::Float32:
    case Value::Type::Float64:
    case Value::Type::DateTime: {
        // Adding 0.0 turns -0.0 into +0.0, so both give the same bytes; Integer 3 and Float64 3.0
        // both become 'n' and the bytes of 3.0.
        const double number = comparedAsDouble(value) + 0.0; // -0 is 0
        if (std::isnan(number))
            return false;
        char bytes[sizeof number];
        std::memcpy(bytes, &number, sizeof number);
        key += 'n';
        key.append(bytes, sizeof bytes);
        return true;
    }
    default:
        return false;
    }
}

} // namespace

InListSet::InListSet(const std::vector<const Value*>& items) {
    for (const Value* item : items) {
        checkStop();
        if (item->isNull()) {
            anyNull_ = true;
            continue;
        }
        (item->type == Value::Type::Text ? anyText_ : anyOther_) = true;
        if (!keyOf(*item, key_)) {
            anyUnhashed_ = true;
            continue;
        }
        bool added = false;
        // A duplicate key keeps only its first item, so items_[n] belongs to key number n, as find
        // expects.
        keys_.insert(key_, added);
        if (added)
            items_.push_back(item);
        if (items_.size() % 1024 == 0)
            held_.require(footprint(), "The IN list");
    }
    held_.require(footprint(), "The IN list");
}

std::optional<int> InListSet::find(const Value& subject) const {
    const bool text = subject.type == Value::Type::Text;
    // Gives up when any item had no key, when a text subject meets a non-text item or the reverse,
    // or when the subject has no key.
    if (anyUnhashed_ || (text ? anyOther_ : anyText_) || !keyOf(subject, key_))
        return std::nullopt;
    const std::size_t found = keys_.find(key_);
    if (found == KeyTable::kNotFound)
        return anyNull_ ? -1 : 0;
    // A shared key only names a candidate; compareForSql confirms it, and a disagreement gives
    // nullopt, not 0.
    if (compareForSql(subject, *items_[found]) == 0)
        return 1;
    return std::nullopt;
}

std::size_t InListSet::footprint() const {
    return keys_.footprint() + items_.capacity() * sizeof(const Value*);
}

} // namespace kelvara::driver::sql
