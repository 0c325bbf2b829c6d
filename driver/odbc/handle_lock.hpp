#pragma once

#include <atomic>
#include <ctime>

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace kelvara::driver::odbc {

// The lock every call takes on its handle. Calls on one connection almost
// never meet, and a client reading values makes one call per value, so the
// lock costs what its uncontended path costs: one atomic instruction to take
// it, and to give it back a plain store and a look at how many sleep on it
// (an atomic exchange there cost as much as the rest of SQLGetData's own
// work). A thread that finds it taken sleeps on its futex until the holder
// leaves, instead of spinning.
//
// The store that frees the lock and the look at the sleepers may pass each
// other, so a holder may leave without waking a thread that went to sleep in
// that instant: each sleep therefore ends by itself after a millisecond, and
// the sleeper tries again. Only that rare meeting costs the wait.
class HandleLock {
public:
    void lock() noexcept {
        if (!try_lock())
            lockContended();
    }

    bool try_lock() noexcept {
        int expected = kFree;
        return state_.compare_exchange_strong(expected, kHeld, std::memory_order_acquire);
    }

    void unlock() noexcept {
        state_.store(kFree, std::memory_order_release);
        if (sleepers_.load(std::memory_order_relaxed) != 0)
            futex(FUTEX_WAKE_PRIVATE, 1, nullptr);
    }

private:
    static constexpr int kFree = 0;
    static constexpr int kHeld = 1;

    [[gnu::noinline]] void lockContended() noexcept {
        sleepers_.fetch_add(1, std::memory_order_seq_cst);
        while (!try_lock()) {
            timespec longest{0, 1'000'000};
            futex(FUTEX_WAIT_PRIVATE, kHeld, &longest);
        }
        sleepers_.fetch_sub(1, std::memory_order_relaxed);
    }

    void futex(int operation, int value, const timespec* timeout) noexcept {
        static_assert(sizeof state_ == sizeof(int), "the futex is the lock's state");
        syscall(SYS_futex, reinterpret_cast<int*>(&state_), operation, value, timeout, nullptr, 0);
    }

    std::atomic<int> state_{kFree};
    std::atomic<int> sleepers_{0};
};

} // namespace kelvara::driver::odbc
