#pragma once

#include "driver/core/database.hpp"

#include <span>
#include <sql.h>
#include <sqlext.h>

// How each kind of column presents itself to ODBC: one row per column kind,
// holding everything SQLDescribeCol, SQLColAttribute, SQLColumns and
// SQLGetTypeInfo report about it and what SQL_C_DEFAULT reads it as. A new
// column kind needs one new row here and nothing else of these functions.
namespace kelvara::driver::odbc {

// How a column's own sizes follow from its definition.
enum class SizeRule {
    Fixed,      // the row's sizes
    Characters, // Text(n): n UTF-16 characters, each at most three UTF-8 bytes
    Bytes,      // Binary(n): n bytes, shown as two hex digits each
    Digits,     // Decimal(p, s): p digits, s of them after the point
};

struct TypeRow {
    ColumnKind kind;
    const char* typeName;     // Access's own name: "BIT", "VARCHAR", "DATETIME", ...
    SQLSMALLINT sqlType;      // the ODBC 3 concise type
    SQLSMALLINT defaultCType; // what SQL_C_DEFAULT reads a value as
    SizeRule sizeRule;
    SQLULEN columnSize;        // Fixed; for sized kinds the size SQLGetTypeInfo lists
    SQLSMALLINT decimalDigits; // Fixed
    SQLLEN displaySize;        // Fixed
    SQLLEN octetLength;        // Fixed
    bool isUnsigned;           // true for every kind that is not a number
    SQLSMALLINT numPrecRadix;  // 10 exact, 2 approximate, 0 not a number
    bool caseSensitive;        // Access compares text without regard to case
    SQLSMALLINT searchable;    // SQL_PRED_*
    bool fixedPrecScale;       // Currency
    const char* literalPrefix; // nullptr: literals need none
    const char* literalSuffix; // nullptr: literals need none
    const char* createParams;  // nullptr: none
    SQLSMALLINT minimumScale;  // -1: not applicable
    SQLSMALLINT maximumScale;  // -1: not applicable
    bool listedByGetTypeInfo;  // false for the stand-in of kinds not decoded
};

// One column's type: its row with the sizes of this column.
struct ColumnType {
    const TypeRow* row = nullptr;
    SQLULEN columnSize = 0;
    SQLSMALLINT decimalDigits = 0;
    SQLLEN displaySize = 0;
    SQLLEN octetLength = 0;
};

// Every row, in the order of ColumnKind.
std::span<const TypeRow> typeRows() noexcept;

const TypeRow& typeRow(ColumnKind kind) noexcept;
ColumnType columnType(const ColumnInfo& column) noexcept;

// The SQL type code an application of the given ODBC version expects.
SQLSMALLINT presentedSqlType(SQLSMALLINT sqlType, bool odbc2) noexcept;

bool isDatetime(const TypeRow& row) noexcept;
// SQL_DESC_TYPE / SQL_DATA_TYPE: SQL_DATETIME for date types, else the type.
SQLSMALLINT verboseSqlType(const TypeRow& row) noexcept;
// Whether values are characters or bytes (CHAR_OCTET_LENGTH applies).
bool isCharacterOrBinary(const TypeRow& row) noexcept;

} // namespace kelvara::driver::odbc
