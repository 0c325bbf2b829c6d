#pragma once

#include <atomic>

namespace kelvara::driver::odbc {

// The lock every call takes on its handle. Calls on one connection almost
// never meet: an uncontended std::mutex still costs a call into libc of about
// 50 machine instructions per lock and unlock, as much as the driver spends
// on a short value, while this takes and gives back the lock with one atomic
// instruction each. A thread that finds it taken sleeps on the futex behind
// std::atomic::wait until the holder leaves, instead of spinning.
class HandleLock {
public:
    void lock() noexcept {
        int expected = kFree;
        if (state_.compare_exchange_strong(expected, kHeld, std::memory_order_acquire))
            return;
        // Marked as awaited before sleeping, so that unlock() wakes a sleeper.
        while (state_.exchange(kHeldAwaited, std::memory_order_acquire) != kFree)
            state_.wait(kHeldAwaited, std::memory_order_relaxed);
    }

    bool try_lock() noexcept {
        int expected = kFree;
        return state_.compare_exchange_strong(expected, kHeld, std::memory_order_acquire);
    }

    void unlock() noexcept {
        if (state_.exchange(kFree, std::memory_order_release) == kHeldAwaited)
            state_.notify_one();
    }

private:
    static constexpr int kFree = 0;
    static constexpr int kHeld = 1;
    static constexpr int kHeldAwaited = 2;
    std::atomic<int> state_{kFree};
};

} // namespace kelvara::driver::odbc
