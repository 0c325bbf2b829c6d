#pragma once

#include <filesystem>
#include <string>

namespace kelvara::test {

// Access files from public repositories are not kept in this repository:
// tests read them from the shared folder beside the checkout and skip, with
// a message naming that folder, where it is absent.
inline std::string sharedFile(const std::string& relative) {
    return std::string(KELVARA_SHARED_DIR) + "/" + relative;
}

inline bool haveSharedFile(const std::string& relative) {
    return std::filesystem::exists(sharedFile(relative));
}

} // namespace kelvara::test

#define KELVARA_REQUIRE_SHARED_FILE(relative)                                                    \
    if (!::kelvara::test::haveSharedFile(relative))                                              \
    GTEST_SKIP() << "needs " << (relative) << " in the shared folder " << KELVARA_SHARED_DIR

