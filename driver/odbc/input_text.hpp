#pragma once

#include <sql.h>
#include <string>

namespace kelvara::driver::odbc {

// A string the application passed in: `length` bytes, or up to the NUL for
// SQL_NTS; a null pointer is the empty string. Throws HY090 for another
// negative length.
std::string inputText(const SQLCHAR* text, SQLINTEGER length);

} // namespace kelvara::driver::odbc
