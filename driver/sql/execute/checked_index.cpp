#include "driver/sql/execute/checked_index.hpp"

#include "driver/core/error.hpp"
#include "driver/core/sqlstate.hpp"

#include <algorithm>
#include <cstring>
#include <numeric>

namespace kelvara::driver::sql {
namespace {

// Finds entries by row pointer. The table's pass mostly meets the rows in
// pointer order, so the next entry is tried before a search.
class EntriesByPointer {
public:
    explicit EntriesByPointer(const std::vector<std::uint32_t>& pointers) : pointers_(pointers) {
        order_.resize(pointers.size());
        std::iota(order_.begin(), order_.end(), std::uint32_t{0});
        std::sort(order_.begin(), order_.end(),
                  [&](std::uint32_t a, std::uint32_t b) { return pointers[a] < pointers[b]; });
    }

    // Whether no pointer appears twice.
    bool distinct() const {
        for (std::size_t i = 1; i < order_.size(); ++i) {
            if (pointers_[order_[i - 1]] == pointers_[order_[i]])
                return false;
        }
        return true;
    }

    // The entry that points to `pointer`.
    std::optional<std::size_t> find(std::uint32_t pointer) {
        if (cursor_ >= order_.size() || pointers_[order_[cursor_]] != pointer) {
            const auto found =
                std::lower_bound(order_.begin(), order_.end(), pointer,
                                 [&](std::uint32_t entry, std::uint32_t p) { return pointers_[entry] < p; });
            if (found == order_.end() || pointers_[*found] != pointer)
                return std::nullopt;
            cursor_ = static_cast<std::size_t>(found - order_.begin());
        }
        return order_[cursor_++];
    }

private:
    const std::vector<std::uint32_t>& pointers_;
    std::vector<std::uint32_t> order_;
    std::size_t cursor_ = 0;
};

bool holdsRows(TableReader& table, std::size_t index, const IndexEntries& entries,
               std::size_t& pages) {
    EntriesByPointer withKeys(entries.rows);
    EntriesByPointer nulls(entries.nullRows);
    if (!withKeys.distinct() || !nulls.distinct())
        return false;
    const std::size_t keyColumn = table.indexes()[index].columns.front();
    std::size_t rows = 0;
    std::uint32_t page = 0;
    Value value;
    table.rewind();
    while (table.next()) {
        ++rows;
        if (table.rowPointer() >> 8 != page) {
            page = table.rowPointer() >> 8;
            ++pages;
        }
        table.read(keyColumn, value);
        if (value.isNull()) {
            if (!nulls.find(table.rowPointer()))
                return false;
            continue;
        }
        const auto entry = withKeys.find(table.rowPointer());
        const auto key = table.indexKey(index, value);
        if (!entry || !key || key->size() != entries.keyLength ||
            std::memcmp(key->data(), entries.keys.data() + *entry * entries.keyLength,
                        entries.keyLength) != 0)
            return false;
    }
    // Each row met a distinct entry; no entry is left over.
    return rows == entries.rows.size() + entries.nullRows.size();
}

} // namespace

std::optional<CheckedIndex> readCheckedIndex(TableReader& table, std::size_t index) {
    auto entries = table.readIndex(index);
    std::size_t pages = 0;
    const bool trusted = entries && holdsRows(table, index, *entries, pages);
    table.rewind();
    if (!trusted)
        return std::nullopt;
    return CheckedIndex{std::move(*entries), pages};
}

std::size_t checkedIndexBytesPerRow(const TableReader& table, std::size_t index) {
    // The key and pointer of each entry, and the pointer order of the check.
    const std::size_t keyColumn = table.indexes()[index].columns.front();
    return indexKeyLength(table.columns()[keyColumn].kind) + 2 * sizeof(std::uint32_t);
}

void moveToIndexedRow(TableReader& table, std::uint32_t rowPointer) {
    if (!table.moveTo(rowPointer))
        throw DriverError(sqlstate::kGeneralError,
                          "The table '" + table.name() + "' changed while it was read.");
}

} // namespace kelvara::driver::sql
