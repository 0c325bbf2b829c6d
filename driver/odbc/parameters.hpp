#pragma once

#include "driver/core/value.hpp"

#include <sql.h>
#include <sqlext.h>
#include <vector>

namespace kelvara::driver::odbc {

// A parameter bound with SQLBindParameter.
struct ParameterBinding {
    bool bound = false;
    SQLSMALLINT cType = 0;
    SQLSMALLINT sqlType = 0;
    SQLULEN columnSize = 0;
    SQLSMALLINT decimalDigits = 0;
    SQLPOINTER value = nullptr;
    SQLLEN bufferLength = 0;
    SQLLEN* indicator = nullptr;
};

// Whether SQLBindParameter accepts this C type: CHAR, WCHAR, the integer
// types, FLOAT, DOUBLE, NUMERIC, BIT, DATE, TIME, TIMESTAMP, BINARY and
// DEFAULT.
bool isSupportedParameterType(SQLSMALLINT cType) noexcept;

// The values of the first `count` parameters as they stand in the
// application's buffers now, up to the first that is not bound (the result
// set reports the missing ones by name). Throws DriverError HYC00 for data
// at execution, 22008 for a date outside Access's years.
std::vector<Value> readParameters(const std::vector<ParameterBinding>& bindings,
                                  std::size_t count);

} // namespace kelvara::driver::odbc
