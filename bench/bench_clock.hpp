#pragma once

// What every benchmark here measures with: elapsed and CPU time, mdb-export
// timed as the common reference, and values passed to the constant-value
// driver as hex text.

#include <sys/resource.h>
#include <sys/time.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace kelvara::bench {

using Clock = std::chrono::steady_clock;

inline double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// User and system time of this process: on a busy machine it says more
// than the wall clock.
inline double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Seconds `mdb-export` takes to write `table` to /dev/null; -1 when it fails.
inline double timeMdbExport(const std::string& database, const std::string& table) {
    const std::string command = "mdb-export '" + database + "' '" + table + "' > /dev/null";
    const auto start = Clock::now();
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "mdb-export failed\n");
        return -1;
    }
    return secondsSince(start);
}

// The bytes of `text` as lowercase hex digits, the form the constant-value
// driver takes its values in.
inline std::string hexText(const std::string& text) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        out += digits[byte >> 4];
        out += digits[byte & 15];
    }
    return out;
}

} // namespace kelvara::bench
