#pragma once

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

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

// The Access files of one folder of the shared folder, sorted by name.
inline std::vector<std::string> sharedDatabases(const std::string& folder) {
    std::vector<std::string> names;
    if (!std::filesystem::is_directory(sharedFile(folder))) {
        return names;
    }
    for (const auto& entry : std::filesystem::directory_iterator(sharedFile(folder))) {
        const std::string extension = entry.path().extension().string();
        if (extension == ".mdb" || extension == ".accdb") {
            names.push_back(entry.path().filename().string());
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace kelvara::test

#define KELVARA_REQUIRE_SHARED_FILE(relative)                                                    \
    if (!::kelvara::test::haveSharedFile(relative))                                              \
    GTEST_SKIP() << "needs " << (relative) << " in the shared folder " << KELVARA_SHARED_DIR
