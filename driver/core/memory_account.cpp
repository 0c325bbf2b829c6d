#include "driver/core/memory_account.hpp"

#include "driver/core/error.hpp"

#include <algorithm>
#include <string>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace kelvara::driver {

bool MemoryAccount::tryCharge(std::uint64_t bytes) noexcept {
    if (limit_ != 0 && bytes > available())
        return false;
    chargeAnyway(bytes);
    return true;
}

void MemoryAccount::chargeAnyway(std::uint64_t bytes) noexcept {
    used_ += bytes;
    peak_ = std::max(peak_, used_);
}

void MemoryAccount::release(std::uint64_t bytes) noexcept {
    used_ -= std::min(used_, bytes);
}

std::uint64_t MemoryAccount::available() const noexcept {
    return limit_ > used_ ? limit_ - used_ : 0;
}

void MemoryAccount::refuse(std::string_view what, std::uint64_t bytes) const {
    throw DriverError(sqlstate::kMemoryAllocation,
                      std::string(what) + " needs " + std::to_string(bytes) +
                          " more bytes, and the statement's memory limit of " +
                          std::to_string(limit_ >> 20) + " MB (MemoryLimit) leaves " +
                          std::to_string(available()));
}

void returnFreedMemory(std::size_t bytesFreed) noexcept {
    constexpr std::size_t kWorthIt = 4 << 20;
#if defined(__GLIBC__)
    if (bytesFreed >= kWorthIt)
        ::malloc_trim(0);
#else
    (void)bytesFreed;
    (void)kWorthIt;
#endif
}

bool MemoryHold::resize(std::size_t bytes) noexcept {
    if (held_ == 0)
        account_ = MemoryAccount::current();
    if (bytes <= held_) {
        if (account_)
            account_->release(held_ - bytes);
        held_ = bytes;
        return true;
    }
    if (ownLimit_ != 0 && bytes > ownLimit_)
        return false;
    const std::size_t more = bytes - held_;
    if (account_ && !account_->tryCharge(more)) {
        if (bytes > kFloor)
            return false;
        account_->chargeAnyway(more);
    }
    held_ = bytes;
    return true;
}

void MemoryHold::resizeAnyway(std::size_t bytes) noexcept {
    if (resize(bytes))
        return;
    if (account_)
        account_->chargeAnyway(bytes - held_);
    held_ = bytes;
}

std::size_t MemoryHold::grow(std::size_t extra) noexcept {
    while (extra != 0 && !resize(held_ + extra))
        extra /= 2;
    return extra;
}

void MemoryHold::require(std::size_t bytes, std::string_view what) {
    if (resize(bytes))
        return;
    if (account_)
        account_->refuse(what, bytes - held_);
    throw DriverError(sqlstate::kMemoryAllocation,
                      std::string(what) + " needs more than its memory limit of " +
                          std::to_string(ownLimit_ >> 20) + " MB (MemoryLimit)");
}

void MemoryHold::release() noexcept {
    if (account_)
        account_->release(held_);
    held_ = 0;
    account_.reset();
}

} // namespace kelvara::driver
