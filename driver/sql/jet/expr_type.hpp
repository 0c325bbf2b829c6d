#pragma once

// The type of a value an expression gives, as Access types it, and the
// operators Jet applies between two values.

#include "driver/core/value.hpp"

#include <cstdint>

namespace kelvara::driver::sql {

// ColumnKind::Unsupported stands for Access's Variant: a NULL literal, a
// parameter, IIf over mixed types.
struct ExprType {
    ColumnKind kind = ColumnKind::Unsupported;
    std::uint32_t maxLength = 0; // Text: characters
    std::uint8_t precision = 0;  // Numeric
    std::uint8_t scale = 0;      // Numeric
    bool nullable = true;
    bool fromTable = false; // the value of a column of a table in FROM, as stored

    static ExprType of(ColumnKind kind, bool nullable = true) {
        ExprType type;
        type.kind = kind;
        type.nullable = nullable;
        if (kind == ColumnKind::Text)
            type.maxLength = 255;
        return type;
    }
};

enum class BinaryOp : std::uint8_t {
    Add,
    Subtract,
    Multiply,
    Divide,    // /  always floating
    IntDivide, // \  whole-number division
    Mod,
    Power,  // ^
    Concat, // &
    Compare,
    And,
    Or,
    Xor,
    Eqv,
    Imp,
};

} // namespace kelvara::driver::sql
