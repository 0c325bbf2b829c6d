#pragma once
// The index pages of Jet 4 and ACE files, for tests and tools that damage an
// index on purpose: a bit mask at 27 marks where each entry ends in the bytes
// from 480; the entries after the first leave out the prefix they all share
// (its length at 24). Each entry ends in a row pointer (leaves) or a child
// page (nodes), 4 bytes, big-endian. A node's last child is at 20.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kelvara::test::index_pages {

constexpr std::size_t kPage = 4096;
constexpr std::size_t kTailPage = 20;
constexpr std::size_t kSharedPrefix = 24;
constexpr std::size_t kEntryMask = 27;
constexpr std::size_t kEntryMaskSize = 453;
constexpr std::size_t kEntriesStart = kEntryMask + kEntryMaskSize;
constexpr std::size_t kPointer = 4;

inline unsigned char byteAt(const std::string& file, std::size_t at) {
    return static_cast<unsigned char>(file[at]);
}

// The entries of index page `page` of `file`, each whole (the shared prefix
// restored).
inline std::vector<std::string> entriesOf(const std::string& file, std::size_t page) {
    const std::size_t base = page * kPage;
    const std::size_t shared =
        byteAt(file, base + kSharedPrefix) | std::size_t{byteAt(file, base + kSharedPrefix + 1)} << 8;
    std::vector<std::string> entries;
    std::string prefix;
    std::size_t start = 0;
    for (std::size_t bit = 0; bit < kEntryMaskSize * 8; ++bit) {
        if (((unsigned{byteAt(file, base + kEntryMask + bit / 8)} >> (bit % 8)) & 1U) == 0)
            continue;
        std::string entry = prefix + file.substr(base + kEntriesStart + start, bit - start);
        if (entries.empty())
            prefix = entry.substr(0, std::min(shared, entry.size()));
        entries.push_back(entry);
        start = bit;
    }
    return entries;
}

// Writes `entries` to index page `page` as Access lays them out: the prefix
// all share once. Entries that do not fit are left out.
inline void putEntries(std::string& file, std::size_t page, const std::vector<std::string>& entries) {
    const std::size_t base = page * kPage;
    std::size_t shared = entries.empty() ? 0 : entries.front().size() - 1;
    for (const std::string& entry : entries) {
        const auto [a, b] = std::mismatch(entry.begin(), entry.end(), entries.front().begin(),
                                          entries.front().end());
        shared = std::min(shared, static_cast<std::size_t>(a - entry.begin()));
    }
    file.replace(base + kEntryMask, kPage - kEntryMask, std::string(kPage - kEntryMask, '\0'));
    file[base + kSharedPrefix] = static_cast<char>(shared & 0xFF);
    file[base + kSharedPrefix + 1] = static_cast<char>(shared >> 8);
    std::size_t end = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::string stored = i == 0 ? entries[i] : entries[i].substr(shared);
        if (kEntriesStart + end + stored.size() > kPage)
            return;
        file.replace(base + kEntriesStart + end, stored.size(), stored);
        end += stored.size();
        file[base + kEntryMask + end / 8] =
            static_cast<char>(byteAt(file, base + kEntryMask + end / 8) | (1U << (end % 8)));
    }
}

// The pointer an entry ends in, as stored.
inline std::string pointerOf(const std::string& entry) {
    return entry.substr(entry.size() - kPointer);
}

inline void setPointer(std::string& entry, const std::string& pointer) {
    entry.replace(entry.size() - kPointer, kPointer, pointer);
}

// A page number as an entry's pointer holds it.
inline std::string pagePointer(std::uint32_t page) {
    return {static_cast<char>(page >> 24), static_cast<char>(page >> 16),
            static_cast<char>(page >> 8), static_cast<char>(page)};
}

// The page a node entry points to.
inline std::uint32_t childOf(const std::string& entry) {
    std::uint32_t page = 0;
    for (std::size_t i = entry.size() - kPointer; i < entry.size(); ++i)
        page = (page << 8) | static_cast<unsigned char>(entry[i]);
    return page;
}

} // namespace kelvara::test::index_pages
