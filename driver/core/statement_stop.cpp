#include "driver/core/statement_stop.hpp"

#include "driver/core/error.hpp"

namespace kelvara::driver {
namespace {

using Clock = std::chrono::steady_clock;

thread_local StopFlag* runningFlag = nullptr;
thread_local Clock::time_point runningDeadline = Clock::time_point::max();
thread_local std::shared_ptr<SpillBudget> runningSpill;
thread_local std::shared_ptr<MemoryAccount> runningMemory;

} // namespace

namespace detail {

thread_local unsigned stopTicks = 0;

void checkStopNow() {
    if (runningFlag == nullptr)
        return;
    if (runningFlag->raised())
        throw DriverError(sqlstate::kOperationCanceled, "Operation canceled.");
    if (Clock::now() >= runningDeadline)
        throw DriverError(sqlstate::kTimeoutExpired,
                          "Timeout expired: the statement ran longer than its query timeout.");
}

} // namespace detail

// A value is copied into the row of every operator above the one that
// made it and into the operands of expressions over it, so one value may
// take at most an eighth of the limit: a text doubled level by level then
// stays within the limit with all its copies.
void checkValueSize(std::uint64_t bytes) {
    if (!runningMemory || runningMemory->limit() == 0)
        return;
    const std::uint64_t most = runningMemory->limit() / 8;
    if (bytes > most)
        throw DriverError(sqlstate::kMemoryAllocation,
                          "A value of " + std::to_string(bytes) +
                              " bytes is larger than an eighth of the statement's memory limit of " +
                              std::to_string(runningMemory->limit() >> 20) +
                              " MB (MemoryLimit), the most one value may take");
    if (bytes > runningMemory->available())
        throw DriverError(sqlstate::kMemoryAllocation,
                          "A value of " + std::to_string(bytes) +
                              " bytes does not fit in what the statement's memory limit of " +
                              std::to_string(runningMemory->limit() >> 20) +
                              " MB (MemoryLimit) leaves: " +
                              std::to_string(runningMemory->available()) + " bytes");
}

void chargeRunning(std::size_t bytes, std::string_view what) {
    if (runningMemory && !runningMemory->tryCharge(bytes))
        throw DriverError(sqlstate::kMemoryAllocation,
                          std::string(what) + " takes more memory than the statement's limit of " +
                              std::to_string(runningMemory->limit() >> 20) + " MB (MemoryLimit)");
}

std::shared_ptr<MemoryAccount> MemoryAccount::current() {
    return runningMemory;
}

std::shared_ptr<SpillBudget> SpillBudget::current() {
    return runningSpill;
}

RunningStatement::RunningStatement(StopFlag& flag, unsigned long long timeoutSeconds,
                                   std::shared_ptr<SpillBudget> spill,
                                   std::shared_ptr<MemoryAccount> memory) noexcept
    : previousFlag_(runningFlag), previousDeadline_(runningDeadline),
      previousSpill_(std::move(runningSpill)), previousMemory_(std::move(runningMemory)) {
    runningMemory = std::move(memory);
    flag.lower();
    runningFlag = &flag;
    runningSpill = std::move(spill);
    // Beyond about 292 years the clock would overflow: no deadline then.
    constexpr unsigned long long kLongest = 9'000'000'000ULL;
    runningDeadline = timeoutSeconds == 0 || timeoutSeconds > kLongest
                          ? Clock::time_point::max()
                          : Clock::now() + std::chrono::seconds(timeoutSeconds);
}

RunningStatement::~RunningStatement() {
    runningFlag = previousFlag_;
    runningDeadline = previousDeadline_;
    runningSpill = std::move(previousSpill_);
    runningMemory = std::move(previousMemory_);
}

} // namespace kelvara::driver
