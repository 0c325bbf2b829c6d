#include "driver/core/similar_names.hpp"

#include "driver/core/text.hpp"

#include <algorithm>

namespace kelvara::driver {
namespace {

// At most this many names are offered; more would not help anyone choose.
constexpr std::size_t kMaxSuggestions = 5;

// The number of single-character edits that turn one text into the other.
std::size_t editDistance(std::string_view a, std::string_view b) {
    std::vector<std::size_t> previous(b.size() + 1);
    std::vector<std::size_t> current(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) {
        previous[j] = j;
    }
    for (std::size_t i = 1; i <= a.size(); ++i) {
        current[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t change = previous[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
            current[j] = std::min({previous[j] + 1, current[j - 1] + 1, change});
        }
        std::swap(previous, current);
    }
    return previous[b.size()];
}

// Short names allow one slip, longer ones one in three characters, up to three.
std::size_t allowedEdits(std::string_view name) {
    return std::clamp<std::size_t>(name.size() / 3, 1, 3);
}

} // namespace

std::vector<std::string> similarNames(std::string_view wanted,
                                      const std::vector<std::string>& candidates) {
    const std::string folded = foldText(wanted);
    std::vector<std::pair<std::size_t, std::size_t>> close; // distance, index
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const std::size_t distance = editDistance(folded, foldText(candidates[i]));
        if (distance <= allowedEdits(folded)) {
            close.emplace_back(distance, i);
        }
    }
    std::stable_sort(close.begin(), close.end());
    std::vector<std::string> names;
    for (std::size_t k = 0; k < close.size() && k < kMaxSuggestions; ++k) {
        names.push_back(candidates[close[k].second]);
    }
    return names;
}

} // namespace kelvara::driver
