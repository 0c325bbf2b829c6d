#include "driver/odbc/input_text.hpp"

#include "driver/core/error.hpp"
#include "driver/core/sqlstate.hpp"

namespace kelvara::driver::odbc {

std::string inputText(const SQLCHAR* text, SQLINTEGER length) {
    if (text == nullptr)
        return {};
    const char* chars = reinterpret_cast<const char*>(text);
    if (length == SQL_NTS)
        return std::string(chars);
    if (length < 0)
        throw DriverError(sqlstate::kInvalidStringOrBufferLength);
    return std::string(chars, static_cast<std::size_t>(length));
}

} // namespace kelvara::driver::odbc
