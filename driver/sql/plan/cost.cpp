#include "driver/sql/plan/cost.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kelvara::driver::sql {
namespace {

// Per row.
constexpr double kScan = 0.25;        // read a row of a table in page order
constexpr double kHashBuild = 1.0;    // copy a row into the hash table
constexpr double kHashProbe = 0.3;    // look a row's key up
constexpr double kSpill = 1.2;        // write a row to a spill file and read it back
constexpr double kIndexCheck = 0.3;   // read an entry and check it against its row
constexpr double kIndexLookup = 0.3;  // search the entries for a key
constexpr double kFetch = 0.4;        // read a row by its pointer, page at hand
constexpr double kPageRead = 1.5;     // read a page of the file out of order
constexpr double kSortPerLevel = 0.01; // one comparison level of a sort
constexpr double kSortSpill = 0.3;      // write a sorted run and merge it back

// What a row a hash join keeps costs: its compact record, about what it
// takes on the table's pages, and its key's entry in the key table.
constexpr double kHeldRowOverhead = 64;

constexpr double kPageBytes = 4096;
// What a row takes on the table's pages, for the pages a table spans.
constexpr double kStoredBytesPerColumn = 12;

constexpr double kInfinite = std::numeric_limits<double>::infinity();

double bytesOnPages(const SideEstimate& side) {
    return side.rows * (static_cast<double>(side.width) * kStoredBytesPerColumn + 8);
}

double bytesOf(const SideEstimate& side) {
    return bytesOnPages(side) + side.rows * kHeldRowOverhead;
}

bool fits(double bytes, MemoryBudget budget) {
    return budget.bytes == 0 || bytes <= static_cast<double>(budget.bytes);
}

} // namespace

double hashJoinCost(const SideEstimate& probe, const SideEstimate& build, MemoryBudget budget) {
    double cost = build.rows * kHashBuild + probe.rows * kHashProbe;
    if (!fits(bytesOf(build), budget))
        cost += (build.rows + probe.rows) * kSpill;
    return cost + build.rows * kScan;
}

double indexJoinCost(const SideEstimate& outer, double innerRows, std::size_t entryBytes,
                     double matches, MemoryBudget budget) {
    if (!fits(innerRows * static_cast<double>(entryBytes), budget))
        return kInfinite;
    return innerRows * kIndexCheck + outer.rows * kIndexLookup + matches * (kFetch + kPageRead);
}

double sortedScanCost(const SideEstimate& table, MemoryBudget budget) {
    const double levels = std::log2(std::max(table.rows, 2.0));
    double cost = table.rows * (kScan + levels * kSortPerLevel);
    // The sorter keeps compact records, about what the rows take on pages.
    if (!fits(bytesOnPages(table), budget))
        cost += table.rows * kSortSpill;
    return cost;
}

double indexOrderCost(const SideEstimate& table, double fetched, std::size_t entryBytes,
                      MemoryBudget budget) {
    if (!fits(table.rows * static_cast<double>(entryBytes), budget))
        return kInfinite;
    // Pages beyond those kept are read again: a share of the rows.
    const double pages = bytesOnPages(table) / kPageBytes;
    const double kept = budget.bytes == 0 ? pages : static_cast<double>(budget.bytes) / 2 / kPageBytes;
    const double missed = pages <= kept ? 0.0 : 1.0 - kept / pages;
    return table.rows * kIndexCheck + fetched * (kFetch + missed * kPageRead) +
           std::min(fetched, pages) * kPageRead;
}

std::size_t indexEntryBytes(const TableSchema& table, std::size_t index) {
    // The key and pointer of each entry, and the pointer order of the check.
    const std::size_t keyColumn = table.indexes[index].columns.front();
    return indexKeyLength(table.columns[keyColumn].kind) + 2 * sizeof(std::uint32_t);
}

} // namespace kelvara::driver::sql
