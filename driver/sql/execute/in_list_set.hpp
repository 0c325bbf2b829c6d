#pragma once

// x IN (a, b, ...) over a list of constants, answered by one lookup in a
// hash table of the items' row keys (key_table.hpp) instead of comparing x
// with each item. Row keys are equal for values IN finds equal: text without
// regard to case, numbers and dates by the double they compare as. A key
// found is confirmed by comparing with its item, since some exact numbers
// share a double; whenever the table cannot decide (x is text and some item
// is not, or the other way round, where IN converts one to the other; an
// item or x without such a key), the caller compares one item at a time as
// before.

#include "driver/core/memory_account.hpp"
#include "driver/core/value.hpp"
#include "driver/sql/execute/key_table.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace kelvara::driver::sql {

class InListSet {
public:
    // `items` stay owned by the caller and must outlive the set. Throws
    // HY001 when the table would take more than the statement's memory.
    explicit InListSet(const std::vector<const Value*>& items);

    // 1 when `subject` (not Null) equals an item, 0 when it equals none,
    // -1 (Unknown) when it equals none but an item is Null; empty when the
    // items must be compared one by one.
    std::optional<int> find(const Value& subject) const;
    std::size_t footprint() const;

private:
    MemoryHold held_;
    KeyTable keys_;
    std::vector<const Value*> items_; // by key number, the first item with that key
    bool anyNull_ = false;
    bool anyText_ = false;
    bool anyOther_ = false;     // an item neither text nor Null
    bool anyUnhashed_ = false;  // an item without a key
    mutable std::string key_;
};

} // namespace kelvara::driver::sql
