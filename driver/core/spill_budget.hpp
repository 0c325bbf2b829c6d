#pragma once

// How many bytes a statement's temporary (spill) files may hold together:
// SpillLimit= in the connection string, or by default 64 times its memory
// limit, at most half the free space of the temporary folder. Beyond it the
// statement fails with HY001 rather than fill the disk.

#include <cstdint>
#include <memory>
#include <string>

namespace kelvara::driver {

class SpillBudget : public std::enable_shared_from_this<SpillBudget> {
public:
    // limitMegabytes 0: the default above, for `memoryLimitBytes` of memory.
    SpillBudget(std::uint64_t limitMegabytes, std::uint64_t memoryLimitBytes) noexcept;

    // Counts `bytes` more written to the file of `folder`; throws HY001
    // naming the limit when the statement's files would hold more.
    void charge(std::uint64_t bytes, const std::string& folder);
    // Gives back what a closed file held.
    void release(std::uint64_t bytes) noexcept;
    std::uint64_t used() const noexcept { return used_; }
    std::uint64_t peak() const noexcept { return peak_; }

    // The budget of the statement running on this thread, or null.
    static std::shared_ptr<SpillBudget> current();

private:
    std::uint64_t limitMegabytes_;
    std::uint64_t memoryLimitBytes_;
    std::uint64_t limit_ = 0; // in bytes, worked out at the first charge
    std::uint64_t used_ = 0;
    std::uint64_t peak_ = 0;
};

} // namespace kelvara::driver
