#pragma once

// Stopping a running statement: SQLCancel from another thread raises a flag,
// and the statement's query timeout sets a deadline. The statement checks
// both from the loops that read, sort, join and compute rows, on the thread
// it runs on, and ends with HY008 or HYT00.

#include "driver/core/memory_account.hpp"
#include "driver/core/spill_budget.hpp"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>

namespace kelvara::driver {

// The flag SQLCancel raises; the running call reads it without a lock.
class StopFlag {
public:
    void raise() noexcept { raised_.store(true, std::memory_order_relaxed); }
    void lower() noexcept { raised_.store(false, std::memory_order_relaxed); }
    bool raised() const noexcept { return raised_.load(std::memory_order_relaxed); }

private:
    std::atomic<bool> raised_{false};
};

// While it lives, checkStop() on this thread watches `flag` and, when
// `timeoutSeconds` is not 0, a deadline that many seconds from now; the
// temporary files made on this thread count against `spill`, and what it
// holds in memory against `memory`. Both may be null; each must be owned by
// a shared_ptr and outlive the RunningStatement. It runs around every fetch,
// so it only points at them: one thread-local pointer set and put back.
class RunningStatement {
public:
    RunningStatement(StopFlag& flag, unsigned long long timeoutSeconds,
                     SpillBudget* spill = nullptr, MemoryAccount* memory = nullptr) noexcept;
    ~RunningStatement();
    RunningStatement(const RunningStatement&) = delete;
    RunningStatement& operator=(const RunningStatement&) = delete;

    struct State {
        StopFlag* flag = nullptr;
        std::chrono::steady_clock::time_point deadline;
        SpillBudget* spill = nullptr;
        MemoryAccount* memory = nullptr;
    };

private:
    State state_;
    const State* previous_;
};

// Throws HY001 with the size when a value of `bytes` would be larger than an
// eighth of the running statement's memory limit or than what its account
// has left: called before a text is built by joining or replacing, so that a
// text doubled in a loop fails at the limit instead of taking the process's
// memory.
void checkValueSize(std::uint64_t bytes);

namespace detail {
extern thread_local unsigned stopTicks;
void checkStopNow();
} // namespace detail

// Throws HY008 once the running statement is cancelled, HYT00 once its
// deadline has passed. Cheap enough for every row: it looks at the clock
// and the flag only once in 256 calls.
inline void checkStop() {
    if ((++detail::stopTicks & 0xFFu) == 0)
        detail::checkStopNow();
}

// The same for a loop that counts its own steps in `steps`, looking once in
// 1024: a sort's comparisons, which are too many and too short for even
// checkStop()'s thread-local count.
inline void checkStop(unsigned& steps) {
    if ((++steps & 0x3FFu) == 0)
        detail::checkStopNow();
}

} // namespace kelvara::driver
