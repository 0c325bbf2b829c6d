#pragma once

// The memory one execution of a statement may hold: MemoryLimit= in the
// connection string. One account per execution, shared by everything that
// collects while it runs (the runs of a sort, the hash tables of joins,
// grouping, DISTINCT and UNION, the inner side of a cross join, IN lists,
// subquery results, the rows a scrollable cursor keeps, texts built by
// functions): what one holds, the others cannot. Those that can go on in
// temporary files (spill_budget.hpp) do so when the account has no room;
// the others fail with HY001 naming the limit.

#include <cstdint>
#include <memory>
#include <string_view>

namespace kelvara::driver {

class MemoryAccount : public std::enable_shared_from_this<MemoryAccount> {
public:
    explicit MemoryAccount(std::uint64_t limitBytes) noexcept : limit_(limitBytes) {}

    // Counts `bytes` more when they fit; false, counting nothing, when not.
    bool tryCharge(std::uint64_t bytes) noexcept;
    // Counts `bytes` more even past the limit (see MemoryHold's floor).
    void chargeAnyway(std::uint64_t bytes) noexcept;
    void release(std::uint64_t bytes) noexcept;

    std::uint64_t limit() const noexcept { return limit_; } // 0: none
    std::uint64_t used() const noexcept { return used_; }
    std::uint64_t peak() const noexcept { return peak_; }
    // What is left under the limit.
    std::uint64_t available() const noexcept;

    // HY001: `what` needs `bytes`, which the limit does not leave.
    [[noreturn]] void refuse(std::string_view what, std::uint64_t bytes) const;

    // The account of the statement running on this thread, or null.
    static std::shared_ptr<MemoryAccount> current();

private:
    std::uint64_t limit_;
    std::uint64_t used_ = 0;
    std::uint64_t peak_ = 0;
};

// Counts `bytes` against the running statement's account for as long as
// the account lives: what preparing a statement builds (its tokens, syntax
// tree and bound expressions), which lasts until the statement is ready.
// Throws HY001 naming `what` when they do not fit; nothing without an account.
void chargeRunning(std::size_t bytes, std::string_view what);

// Hands memory a collection freed back to the system when it was much: the
// allocator keeps freed blocks of the process's heap for later, so without
// this the process's resident size would stay at its highest while the
// statement's account lets the next collection take as much again.
void returnFreedMemory(std::size_t bytesFreed) noexcept;

// What one collection (a sort's rows in memory, a hash table, a list) holds
// of the account of the statement that runs it: it says how much it holds
// now, and the account follows. Operators are made when a statement is
// prepared and run at each execution: the account is looked up on this
// thread whenever the collection starts again from nothing. Outside a
// statement (the engine driven directly) only `ownLimit` bounds it.
class MemoryHold {
public:
    // Every collection may hold this much even when the account is spent,
    // so that a sort under a full account still writes runs of a useful
    // size rather than one row each.
    static constexpr std::size_t kFloor = 256 * 1024;

    explicit MemoryHold(std::size_t ownLimit = 0) noexcept : ownLimit_(ownLimit) {}
    ~MemoryHold() { release(); }
    MemoryHold(const MemoryHold&) = delete;
    MemoryHold& operator=(const MemoryHold&) = delete;
    MemoryHold(MemoryHold&& other) noexcept
        : account_(std::move(other.account_)), held_(other.held_), ownLimit_(other.ownLimit_) {
        other.held_ = 0;
    }
    MemoryHold& operator=(MemoryHold&& other) noexcept {
        if (this != &other) {
            release();
            account_ = std::move(other.account_);
            held_ = other.held_;
            ownLimit_ = other.ownLimit_;
            other.held_ = 0;
        }
        return *this;
    }

    // Holds `bytes` from now on; false, holding what it held, when more
    // does not fit. For collections that spill when refused.
    bool resize(std::size_t bytes) noexcept;
    // Counts `bytes` even past the limit: memory already taken (the row
    // that did not fit, a spilled partition read back whole).
    void resizeAnyway(std::size_t bytes) noexcept;
    // Holds up to `extra` more, as much as the account leaves: for a cache,
    // which works with less. Returns what it got.
    std::size_t grow(std::size_t extra) noexcept;
    // The same for those that cannot spill: throws HY001 naming `what`.
    void require(std::size_t bytes, std::string_view what);
    void release() noexcept;
    std::size_t held() const noexcept { return held_; }

private:
    std::shared_ptr<MemoryAccount> account_;
    std::size_t held_ = 0;
    std::size_t ownLimit_;
};

} // namespace kelvara::driver
