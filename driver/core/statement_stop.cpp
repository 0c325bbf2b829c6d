#include "driver/core/statement_stop.hpp"

#include "driver/core/error.hpp"

namespace kelvara::driver {
namespace {

using Clock = std::chrono::steady_clock;

// The statement running on this thread, or null.
thread_local const RunningStatement::State* running = nullptr;

MemoryAccount* runningMemory() {
    return running != nullptr ? running->memory : nullptr;
}

} // namespace

namespace detail {

thread_local unsigned stopTicks = 0;

void checkStopNow() {
    const RunningStatement::State* state = running;
    if (state == nullptr)
        return;
    if (state->flag->raised())
        throw DriverError(sqlstate::kOperationCanceled, "Operation canceled.");
    if (state->deadline != Clock::time_point::max() && Clock::now() >= state->deadline)
        throw DriverError(sqlstate::kTimeoutExpired,
                          "Timeout expired: the statement ran longer than its query timeout.");
}

} // namespace detail

// A value is copied into the row of every operator above the one that
// made it and into the operands of expressions over it, so one value may
// take at most an eighth of the limit: a text doubled level by level then
// stays within the limit with all its copies.
void checkValueSize(std::uint64_t bytes) {
    const MemoryAccount* account = runningMemory();
    if (account == nullptr || account->limit() == 0)
        return;
    const std::uint64_t most = account->limit() / 8;
    if (bytes > most)
        throw DriverError(sqlstate::kMemoryAllocation,
                          "A value of " + std::to_string(bytes) +
                              " bytes is larger than an eighth of the statement's memory limit of " +
                              std::to_string(account->limit() >> 20) +
                              " MB (MemoryLimit), the most one value may take");
    if (bytes > account->available())
        throw DriverError(sqlstate::kMemoryAllocation,
                          "A value of " + std::to_string(bytes) +
                              " bytes does not fit in what the statement's memory limit of " +
                              std::to_string(account->limit() >> 20) +
                              " MB (MemoryLimit) leaves: " +
                              std::to_string(account->available()) + " bytes");
}

void chargeRunning(std::size_t bytes, std::string_view what) {
    MemoryAccount* account = runningMemory();
    if (account != nullptr && !account->tryCharge(bytes))
        throw DriverError(sqlstate::kMemoryAllocation,
                          std::string(what) + " takes more memory than the statement's limit of " +
                              std::to_string(account->limit() >> 20) + " MB (MemoryLimit)");
}

std::shared_ptr<MemoryAccount> MemoryAccount::current() {
    MemoryAccount* account = runningMemory();
    return account != nullptr ? account->shared_from_this() : nullptr;
}

std::shared_ptr<SpillBudget> SpillBudget::current() {
    return running != nullptr && running->spill != nullptr ? running->spill->shared_from_this()
                                                           : nullptr;
}

RunningStatement::RunningStatement(StopFlag& flag, unsigned long long timeoutSeconds,
                                   SpillBudget* spill, MemoryAccount* memory) noexcept
    : state_{&flag, Clock::time_point::max(), spill, memory}, previous_(running) {
    flag.lower();
    // Beyond about 292 years the clock would overflow: no deadline then.
    constexpr unsigned long long kLongest = 9'000'000'000ULL;
    if (timeoutSeconds != 0 && timeoutSeconds <= kLongest)
        state_.deadline = Clock::now() + std::chrono::seconds(timeoutSeconds);
    running = &state_;
}

RunningStatement::~RunningStatement() {
    running = previous_;
}

} // namespace kelvara::driver
