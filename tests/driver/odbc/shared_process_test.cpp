// The driver is a guest in its client's process (an office suite, a Python
// service): it must leave the process's shared streams alone.
#include "odbc_client.hpp"
#include "tests/support/stderr_capture.hpp"

#include <atomic>
#include <gtest/gtest.h>
#include <set>
#include <sstream>
#include <thread>

namespace kelvara::test {
namespace {

TEST(SharedProcess, AnotherThreadsStderrOutputIsKeptWhileTablesAreRead) {
    constexpr int kMinimumLines = 5000;
    constexpr int kMinimumExports = 100;
    StderrCapture capture;
    std::atomic<int> exports{0};
    std::atomic<bool> writing{true};
    int written = 0;
    std::thread writer([&] {
        // Writes until the reader has opened and read the file many times.
        while (written < kMinimumLines || exports.load() < kMinimumExports) {
            std::fprintf(stderr, "line %d\n", written++);
            std::this_thread::yield();
        }
        writing = false;
    });
    while (writing.load()) {
        ExportClient client;
        client.open(connectionText(fixture("fixtures.mdb")));
        client.exportTable("[Order Lines]");
        ++exports;
    }
    writer.join();

    std::set<std::string> lines;
    std::istringstream text(capture.text());
    for (std::string line; std::getline(text, line);)
        lines.insert(line);
    int missing = 0;
    for (int i = 0; i < written; ++i)
        missing += lines.count("line " + std::to_string(i)) == 0 ? 1 : 0;
    EXPECT_EQ(missing, 0) << "of " << written << " lines, during " << exports.load()
                          << " exports";
    EXPECT_EQ(lines.size(), static_cast<std::size_t>(written)); // and nothing else
}

} // namespace
} // namespace kelvara::test
