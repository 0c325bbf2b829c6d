#pragma once

#include "driver/odbc/diagnostics.hpp"
#include "driver/odbc/result_set.hpp"
#include "driver/odbc/statement.hpp"

#include <sql.h>
#include <sqlext.h>

#include <cstddef>

namespace kelvara::driver::odbc {

// Whether the C type is one the driver converts, both ways: SQLGetData and
// SQLBindCol hand results out as it, SQLBindParameter reads parameters
// from it.
bool isSupportedCType(SQLSMALLINT cType) noexcept;

// The size of one value of a fixed-size C type; 0 for character and binary
// types, whose values have lengths of their own.
std::size_t fixedCTypeSize(SQLSMALLINT cType) noexcept;

// A parameter's value from the application's buffer holding one value of
// the fixed-size C type. Throws DriverError HY003 for another C type,
// 22008 for a date outside Access's years.
Value readFixedCType(SQLSMALLINT cType, const void* data);

// The bytes one element of a bound array of `cType` takes: the buffer length
// for character and binary data, the C type's own size for the others.
SQLLEN boundElementSize(SQLSMALLINT cType, SQLLEN bufferLength) noexcept;

// A value of the current row, asked for only when it is needed: a value of
// a result as it streams may go to the application's buffer straight from
// where the result holds it, never made a Value.
struct RowValue {
    const ResultSet* streaming = nullptr; // the result, positioned on the row
    const Value* kept = nullptr;          // or the value of a kept row
    std::size_t column = 0;

    const Value& get() const { return kept != nullptr ? *kept : streaming->value(column); }
};

// Hands out `value` as `cType` into the application's buffer, continuing from
// where `piece` stands for character and binary data, so that a value can be
// read in pieces. Returns SQL_SUCCESS, SQL_NO_DATA once the value was handed
// out whole, or throws DriverError; a cut piece adds 01004 to `diag`.
SQLRETURN convertValue(Diagnostics& diag, const RowValue& value, const ResultColumn& column,
                       SQLSMALLINT cType, PieceState& piece, SQLPOINTER target, SQLLEN bufferLength,
                       SQLLEN* indicator);

} // namespace kelvara::driver::odbc
