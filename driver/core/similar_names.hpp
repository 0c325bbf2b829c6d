#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kelvara::driver {

// The names among `candidates` that differ from `wanted` by a few typed
// characters (inserted, left out or changed, without regard to case), the
// closest first and, among equally close ones, in the order given.
std::vector<std::string> similarNames(std::string_view wanted,
                                      const std::vector<std::string>& candidates);

} // namespace kelvara::driver
