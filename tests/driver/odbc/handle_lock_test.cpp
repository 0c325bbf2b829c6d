// The lock every driver call takes on its handle: threads that meet on it
// take turns, and a thread that waits is woken when the holder leaves.
#include "driver/odbc/handle_lock.hpp"

#include <chrono>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>
#include <vector>

namespace kelvara::driver::odbc {
namespace {

TEST(HandleLock, ThreadsTakeTurnsAndWaitersWake) {
    HandleLock lock;
    long counter = 0; // plain: only the lock keeps the increments whole
    constexpr int kThreads = 4;
    constexpr int kRounds = 100000;
    std::vector<std::thread> threads;
    {
        // Held while the threads start, so that they all sleep on it at once.
        std::lock_guard<HandleLock> held(lock);
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&] {
                for (int i = 0; i < kRounds; ++i) {
                    std::lock_guard<HandleLock> guard(lock);
                    ++counter;
                }
            });
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(counter, 0);
        EXPECT_FALSE(lock.try_lock());
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(counter, long{kThreads} * kRounds);
    EXPECT_TRUE(lock.try_lock());
    lock.unlock();
}

} // namespace
} // namespace kelvara::driver::odbc
