#pragma once
// The Access files written by Access itself, which come from public
// repositories and live in the shared folder beside the checkout rather than
// in this tree. KELVARA_SHARED_DIR names that folder.

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace kelvara::test {

inline std::string sharedPath(const std::string& name) {
    return std::string(KELVARA_SHARED_DIR) + "/" + name;
}

inline bool sharedFilesPresent() {
    return std::filesystem::is_directory(KELVARA_SHARED_DIR);
}

// The Access files of one folder of the shared folder, sorted by name.
inline std::vector<std::string> sharedDatabases(const std::string& folder) {
    std::vector<std::string> names;
    if (!std::filesystem::is_directory(sharedPath(folder))) {
        return names;
    }
    for (const auto& entry : std::filesystem::directory_iterator(sharedPath(folder))) {
        const std::string extension = entry.path().extension().string();
        if (extension == ".mdb" || extension == ".accdb") {
            names.push_back(entry.path().filename().string());
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace kelvara::test

// Skips the current test, naming the folder, when the shared files are absent.
#define KELVARA_REQUIRE_SHARED_FILES()                                                             \
    if (!::kelvara::test::sharedFilesPresent())                                                    \
    GTEST_SKIP() << "The folder " KELVARA_SHARED_DIR " of files written by Access is absent."
