#pragma once
// A disk that fills up, without a file system of its own: while a
// FileSizeLimit lives, no file of this process may grow past the given size.
// As on a full disk, the write that reaches the limit is cut short and the next
// one fails (EFBIG where a full disk gives ENOSPC). Works for root and for
// ordinary users alike; the signal the kernel would send instead is ignored
// meanwhile, as a program that reports write errors does.

#include <csignal>
#include <sys/resource.h>

namespace kelvara::test {

class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        m_previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &m_previous);
        rlimit lowered = m_previous;
        lowered.rlim_cur = bytes;
        m_active = ::setrlimit(RLIMIT_FSIZE, &lowered) == 0;
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &m_previous);
        std::signal(SIGXFSZ, m_previousHandler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    // False when the system refused the limit: the test cannot run.
    bool active() const { return m_active; }

private:
    rlimit m_previous{};
    void (*m_previousHandler)(int) = SIG_DFL;
    bool m_active = false;
};

} // namespace kelvara::test
