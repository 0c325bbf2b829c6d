#include "driver/sql/execute/key_table.hpp"

#include "driver/core/memory_account.hpp"
#include "driver/sql/execute/row_key.hpp"

#include <algorithm>

namespace kelvara::driver::sql {
namespace {

constexpr std::size_t kFirstSlots = 64;

std::uint32_t hashOf(std::string_view key) {
    return static_cast<std::uint32_t>(hashKey(key));
}

} // namespace

std::string_view KeyTable::keyOf(std::size_t number) const {
    const std::size_t begin = number == 0 ? 0 : ends_[number - 1];
    return std::string_view(keys_).substr(begin, ends_[number] - begin);
}

// The slot that holds `key`, or the empty one where it would go.
std::size_t KeyTable::slotOf(std::string_view key, std::uint32_t hash) const {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
        const Slot& slot = slots_[at];
        if (slot.number == 0 || (slot.hash == hash && keyOf(slot.number - 1) == key))
            return at;
    }
}

std::size_t KeyTable::find(std::string_view key) const {
    if (slots_.empty())
        return kNotFound;
    const Slot& slot = slots_[slotOf(key, hashOf(key))];
    return slot.number == 0 ? kNotFound : slot.number - 1;
}

std::size_t KeyTable::insert(std::string_view key, bool& added) {
    // At most half full, so that probes stay short.
    if ((size() + 1) * 2 > slots_.size())
        grow();
    const std::uint32_t hash = hashOf(key);
    Slot& slot = slots_[slotOf(key, hash)];
    added = slot.number == 0;
    if (added) {
        keys_ += key;
        ends_.push_back(keys_.size());
        slot.hash = hash;
        slot.number = static_cast<std::uint32_t>(ends_.size());
    }
    return slot.number - 1;
}

void KeyTable::grow() {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(old.empty() ? kFirstSlots : old.size() * 2, Slot{});
    const std::size_t mask = slots_.size() - 1;
    for (const Slot& slot : old) {
        if (slot.number == 0)
            continue;
        std::size_t at = slot.hash & mask;
        while (slots_[at].number != 0)
            at = (at + 1) & mask;
        slots_[at] = slot;
    }
}

std::size_t KeyTable::footprint() const {
    return slots_.capacity() * sizeof(Slot) + keys_.capacity() +
           ends_.capacity() * sizeof(std::size_t);
}

std::size_t KeyTable::footprintWhileAdding(std::size_t keyBytes) const {
    std::size_t most = footprint();
    if ((size() + 1) * 2 > slots_.size())
        most += std::max(kFirstSlots, slots_.size() * 2) * sizeof(Slot);
    if (keys_.size() + keyBytes > keys_.capacity())
        most += std::max(keys_.capacity() * 2, keys_.size() + keyBytes);
    if (ends_.size() == ends_.capacity())
        most += std::max<std::size_t>(1, ends_.capacity() * 2) * sizeof(std::size_t);
    return most;
}

void KeyTable::clear() {
    const std::size_t freed = footprint();
    slots_ = {};
    keys_ = {};
    ends_ = {};
    returnFreedMemory(freed);
}

} // namespace kelvara::driver::sql
