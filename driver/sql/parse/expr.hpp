#pragma once

#include "driver/sql/jet/exact_number.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kelvara::driver::sql {

// A constant written in the statement.
struct Literal {
    enum class Kind : std::uint8_t {
        Null,
        Number,   // 12, -3.5, 1e-3: kept exact
        String,   // 'text' with '' undoubled
        DateTime, // #...#, {d ...}, {ts ...}
        Bool,     // TRUE/FALSE/YES/NO/ON/OFF
        Guid,     // {guid {...}}: the 16 bytes in stored order
    };

    Kind kind = Kind::Null;
    std::string text;                    // Number: as written with its sign; String: the content
    ExactNumber number;                  // Number
    double days = 0.0;                   // DateTime: as Access stores it, days since 1899-12-30
    bool boolean = false;                // Bool
    std::array<std::uint8_t, 16> guid{}; // Guid
};

enum class CompareOp : std::uint8_t { Equal, NotEqual, Less, LessEqual, Greater, GreaterEqual };

// a op b  <=>  b flipped(op) a
constexpr CompareOp flipped(CompareOp op) noexcept {
    switch (op) {
    case CompareOp::Less:
        return CompareOp::Greater;
    case CompareOp::LessEqual:
        return CompareOp::GreaterEqual;
    case CompareOp::Greater:
        return CompareOp::Less;
    case CompareOp::GreaterEqual:
        return CompareOp::LessEqual;
    default:
        return op;
    }
}

// Whether `a op b` holds for a three-way `order` of a and b (-1, 0, 1).
constexpr bool applyOp(CompareOp op, int order) noexcept {
    switch (op) {
    case CompareOp::Equal:
        return order == 0;
    case CompareOp::NotEqual:
        return order != 0;
    case CompareOp::Less:
        return order < 0;
    case CompareOp::LessEqual:
        return order <= 0;
    case CompareOp::Greater:
        return order > 0;
    case CompareOp::GreaterEqual:
        return order >= 0;
    }
    return false;
}

} // namespace kelvara::driver::sql
