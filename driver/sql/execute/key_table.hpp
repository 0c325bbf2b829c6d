#pragma once

// Numbers the distinct row keys it is given, 0, 1, 2... in the order they
// first come: the one hash table of grouping, DISTINCT, UNION and hash
// joins, which keep what they hold per key in arrays by that number. Open
// addressing over one array of slots, the keys' bytes side by side in one
// buffer: a lookup touches a slot and the key it holds, where a node-based
// hash map also chases a node and the string beside it, which with tens of
// thousands of keys means a cache miss at every step.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kelvara::driver::sql {

class KeyTable {
public:
    static constexpr std::size_t kNotFound = static_cast<std::size_t>(-1);

    // The number of `key`, or kNotFound.
    std::size_t find(std::string_view key) const;
    // The number of `key`, a new one if it was not there; `added` tells which.
    std::size_t insert(std::string_view key, bool& added);

    std::size_t size() const { return ends_.size(); }
    // The key numbered `number`.
    std::string_view keyOf(std::size_t number) const;
    // The memory it holds, for keeping within a budget.
    std::size_t footprint() const;
    // The most it holds while one more key of `keyBytes` goes in: an array
    // that grows is copied while the old one still lives.
    std::size_t footprintWhileAdding(std::size_t keyBytes) const;
    void clear();

private:
    struct Slot {
        std::uint32_t hash = 0;
        std::uint32_t number = 0; // the key's number plus one; 0: empty
    };

    std::size_t slotOf(std::string_view key, std::uint32_t hash) const;
    void grow();

    std::vector<Slot> slots_;
    std::string keys_;
    std::vector<std::size_t> ends_; // where each key ends in keys_
};

} // namespace kelvara::driver::sql
