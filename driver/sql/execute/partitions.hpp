#pragma once

// Rows dealt out by the hash of their key into spill files, for operators
// whose hash table outgrew their memory budget (grouping, DISTINCT, hash
// joins): each file then holds every row of its keys and can be processed on
// its own. Each level deals by a different hash, so a file that is still too
// big splits again.

#include "driver/sql/execute/spill_file.hpp"

#include <array>
#include <memory>
#include <string>

namespace kelvara::driver::sql {

class Partitions {
public:
    static constexpr std::size_t kCount = 16;
    // Levels past this one keep everything in memory rather than split on
    // (a key that repeats more than the budget holds cannot be split).
    static constexpr unsigned kMaxLevel = 3;
    // Each file's write buffer: sixteen of them take 1 MB.
    static constexpr std::size_t kBufferBytes = 64 * 1024;

    explicit Partitions(unsigned level) : level_(level) {}

    unsigned level() const { return level_; }
    void add(const std::string& key, const Row& row, std::size_t width) {
        addTo(partitionOf(key), row, width);
    }
    void addTo(std::size_t partition, const Row& row, std::size_t width);
    std::size_t partitionOf(const std::string& key) const;
    bool empty(std::size_t partition) const { return !files_[partition]; }
    // Reads partition `partition` back; it must not be empty.
    SpillReader reader(std::size_t partition);

private:
    unsigned level_;
    std::array<std::unique_ptr<SpillFile>, kCount> files_;
};

} // namespace kelvara::driver::sql
