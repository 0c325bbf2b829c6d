#pragma once

namespace kelvara::driver {

// The forms a text can be written in straight into a client's buffer:
// UTF-8, or UTF-16 code units in the machine's order, as SQLWCHAR holds them.
enum class TextForm { Utf8, Utf16 };

} // namespace kelvara::driver
