#include "driver/odbc/diagnostics.hpp"

namespace kelvara::driver::odbc {

void Diagnostics::add(const sqlstate::State& state, const std::string& message,
                      SQLINTEGER nativeCode) {
    DiagRecord record;
    record.state = state;
    record.nativeCode = nativeCode;
    record.message.reserve(sizeof kMessagePrefix + message.size());
    record.message.append(kMessagePrefix).append(message);
    records_.push_back(std::move(record));
}

void Diagnostics::addNoThrow(const sqlstate::State& state, const char* message) noexcept {
    try {
        add(state, message);
    } catch (...) {
        // Nothing left to report it with; the SQL_ERROR return still stands.
    }
}

} // namespace kelvara::driver::odbc
