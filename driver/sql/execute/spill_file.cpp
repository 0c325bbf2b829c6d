#include "driver/sql/execute/spill_file.hpp"

#include "driver/core/error.hpp"
#include "driver/core/sqlstate.hpp"
#include "driver/core/statement_stop.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace kelvara::driver::sql {
namespace {

std::string tempFolder() {
    const char* folder = std::getenv("TMPDIR");
    return folder && *folder ? folder : "/tmp";
}

[[noreturn]] void failTemp(const std::string& folder, const char* what) {
    throw DriverError(sqlstate::kMemoryAllocation,
                      std::string("Cannot ") + what + " a temporary file in " + folder + ": " +
                          std::strerror(errno));
}

} // namespace

SpillFile::SpillFile(std::size_t bufferBytes) : bufferBytes_(bufferBytes) {
    const std::string folder = tempFolder();
#ifdef O_TMPFILE
    fd_ = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
#endif
    if (fd_ < 0) {
        // Folders whose file system has no anonymous files: create, then
        // unlink at once.
        std::string name = folder + "/kelvara-spill-XXXXXX";
        fd_ = ::mkostemp(name.data(), O_CLOEXEC);
        if (fd_ < 0)
            failTemp(folder, "create");
        ::unlink(name.c_str());
    }
    buffer_.reserve(bufferBytes_);
    held_.resizeAnyway(buffer_.capacity());
}

SpillFile::~SpillFile() {
    if (fd_ >= 0)
        ::close(fd_);
    if (budget_)
        budget_->release(written_);
}

void SpillFile::write(const Row& row, std::size_t width) {
    thread_local std::string record;
    record.clear();
    packRow(row, width, record);
    writeRecord(record);
}

void SpillFile::writeRecord(std::string_view record) {
    // Length-prefixed, so a reader knows how much to fetch.
    putVarint(buffer_, record.size());
    buffer_ += record;
    if (buffer_.size() >= bufferBytes_)
        flush();
}

std::uint64_t SpillFile::flush() {
    if (budget_ && !buffer_.empty())
        budget_->charge(buffer_.size(), tempFolder());
    std::size_t done = 0;
    while (done < buffer_.size()) {
        const ssize_t n = ::pwrite(fd_, buffer_.data() + done, buffer_.size() - done,
                                   static_cast<off_t>(written_ + done));
        if (n <= 0) {
            if (n < 0 && errno == EINTR)
                continue;
            failTemp(tempFolder(), "write to");
        }
        done += static_cast<std::size_t>(n);
    }
    written_ += buffer_.size();
    buffer_.clear();
    return written_;
}

SpillReader::SpillReader(const SpillFile& file, std::uint64_t begin, std::uint64_t end)
    : fd_(file.descriptor()), position_(begin), end_(end) {}

bool SpillReader::fill(std::size_t wanted) {
    if (buffer_.size() - consumed_ >= wanted)
        return true;
    buffer_.erase(0, consumed_);
    consumed_ = 0;
    const std::size_t chunk = std::max(wanted, kChunkBytes);
    while (buffer_.size() < wanted && position_ < end_) {
        const std::size_t room = static_cast<std::size_t>(
            std::min<std::uint64_t>(chunk, end_ - position_));
        const std::size_t old = buffer_.size();
        buffer_.resize(old + room);
        const ssize_t n = ::pread(fd_, buffer_.data() + old, room, static_cast<off_t>(position_));
        if (n <= 0) {
            if (n < 0 && errno == EINTR) {
                buffer_.resize(old);
                continue;
            }
            failTemp(tempFolder(), "read back");
        }
        buffer_.resize(old + static_cast<std::size_t>(n));
        position_ += static_cast<std::uint64_t>(n);
    }
    held_.resizeAnyway(buffer_.capacity());
    return buffer_.size() - consumed_ >= wanted;
}

bool SpillReader::next(Row& row) {
    std::string_view record;
    if (!nextRecord(record))
        return false;
    unpackRow(record.data(), record.size(), row);
    return true;
}

bool SpillReader::nextRecord(std::string_view& record) {
    checkStop();
    // A length prefix takes at most 10 bytes; near the end it may take fewer.
    if (!fill(1))
        return false;
    fill(10);
    std::size_t at = consumed_;
    const std::size_t length = getVarint(buffer_.data(), at);
    const std::size_t prefix = at - consumed_;
    if (!fill(prefix + length))
        return false;
    at = consumed_ + prefix;
    record = std::string_view(buffer_.data() + at, length);
    consumed_ = at + length;
    return true;
}

} // namespace kelvara::driver::sql
