#pragma once

// Keywords of the SQL text. They compare by the core's text rules, so that a
// keyword matches however it is cased.

#include "driver/core/text.hpp"

#include <algorithm>
#include <initializer_list>
#include <string>
#include <string_view>

namespace kelvara::driver::sql {

inline bool sameWord(std::string_view a, std::string_view b) noexcept {
    return equalText(a, b);
}

inline bool isOneOf(std::string_view word, std::initializer_list<std::string_view> words) noexcept {
    return std::any_of(words.begin(), words.end(),
                       [word](std::string_view w) { return sameWord(word, w); });
}

// Keywords are ASCII: changing the case of their letters is enough.
inline std::string upperAscii(std::string word) {
    for (char& c : word) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 32);
    }
    return word;
}

inline std::string lowerAscii(std::string word) {
    for (char& c : word) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + 32);
    }
    return word;
}

} // namespace kelvara::driver::sql
