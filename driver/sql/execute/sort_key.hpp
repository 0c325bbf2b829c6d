#pragma once

// Sort keys as bytes: each ORDER BY key of a row is encoded once into a
// string whose order under memcmp is the order the sort wants (Nulls
// lowest, text as compareText orders it, numbers and dates by value,
// descending keys with their bytes inverted), so that sorting compares
// bytes instead of decoding and folding values at every comparison.

#include "driver/sql/execute/operators.hpp"

#include <optional>
#include <string>
#include <vector>

namespace kelvara::driver::sql {

class SortKeyEncoder {
public:
    explicit SortKeyEncoder(std::vector<SortKey> keys);

    // Appends the key of `row` to `out`. False, with `out` as it was, when a
    // value has no encoding that orders it against the values encoded
    // before (a Decimal, or a type other than earlier rows had for the same
    // key, such as a number among dates): such rows must be compared as
    // values.
    bool append(const Row& row, std::string& out);

    // Forgets the types seen.
    void clear();

private:
    std::vector<SortKey> keys_;
    std::vector<std::optional<Value::Type>> types_; // per key, of its first non-Null value
};

} // namespace kelvara::driver::sql
