#pragma once

#include "driver/core/sqlstate.hpp"

#include <stdexcept>
#include <string>

namespace kelvara::driver {

// A failure that the driver reports to its ODBC client as one diagnostic
// record. Everything inside the driver reports errors by throwing this; the
// entry layer turns it into a record and a return code.
class DriverError : public std::runtime_error {
public:
    DriverError(const sqlstate::State& state, const std::string& message, int nativeCode = 0)
        : std::runtime_error(message), state_(state), nativeCode_(nativeCode) {}
    // With the state's standard text as the message.
    explicit DriverError(const sqlstate::State& state)
        : std::runtime_error(state.text), state_(state), nativeCode_(0) {}

    const sqlstate::State& state() const noexcept { return state_; }
    // The five characters of the SQLSTATE.
    const char* sqlstate() const noexcept { return state_.code; }
    int nativeCode() const noexcept { return nativeCode_; }

private:
    sqlstate::State state_;
    int nativeCode_;
};

} // namespace kelvara::driver
