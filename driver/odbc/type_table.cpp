/*
 * Describes how each column kind presents itself through ODBC, in one constant table with one row
 * per ColumnKind in enum order, checked at compile time so that a kind indexes its row directly.
 * columnType starts from a row's fixed sizes and, by the row's size rule, may replace them with
 * sizes derived from the column's maximum length or its precision and scale. The other functions
 * translate datetime type codes between their ODBC 2 and ODBC 3 forms and sort rows into datetime
 * or character and binary types.
 */
#include "driver/odbc/type_table.hpp"

#include <array>

namespace kelvara::driver::odbc {
namespace {

// Memo and OLE values may hold up to 2^30 - 1 bytes.
constexpr SQLULEN kLongSize = 1073741823;
// The same bound as a signed length. It serves as the display size and octet length of the long
// kinds; LONGBINARY doubles it for display, as the Bytes rule does, two display characters a byte.
constexpr SQLLEN kLongLength = 1073741823;
// Room for a sign and a decimal point beside the digits.
constexpr SQLLEN kSignAndPoint = 2;
// The minimum and maximum scale of kinds that take no scale, such as BIT, text, binary and GUID,
// as opposed to 0 for integers.
constexpr SQLSMALLINT kNoScale = -1;

using K = ColumnKind;
using S = SizeRule;

// clang-format off
constexpr std::array<TypeRow, 18> kRows = {{
//   kind        name         sqlType               default C type    size rule      size        dig display          octets                       unsig radix case   searchable           fixed prefix     suffix  create params      min       max       listed
    {K::Bool,    "BIT",       SQL_BIT,              SQL_C_BIT,        S::Fixed,      1,          0,  1,               1,                           true,  0,    false, SQL_PRED_BASIC,      false, nullptr,   nullptr, nullptr,           kNoScale, kNoScale, true},
    {K::Byte,    "BYTE",      SQL_TINYINT,          SQL_C_UTINYINT,   S::Fixed,      3,          0,  3,               1,                           true,  10,   false, SQL_PRED_SEARCHABLE, false, nullptr,   nullptr, nullptr,           0,        0,        true},
    {K::Int16,   "SMALLINT",  SQL_SMALLINT,         SQL_C_SSHORT,     S::Fixed,      5,          0,  6,               2,                           false, 10,   false, SQL_PRED_SEARCHABLE, false, nullptr,   nullptr, nullptr,           0,        0,        true},
    {K::Int32,   "INTEGER",   SQL_INTEGER,          SQL_C_SLONG,      S::Fixed,      10,         0,  11,              4,                           false, 10,   false, SQL_PRED_SEARCHABLE, false, nullptr,   nullptr, nullptr,           0,        0,        true},
    {K::Money,   "CURRENCY",  SQL_NUMERIC,          SQL_C_CHAR,       S::Fixed,      19,         4,  19 + kSignAndPoint, 19 + kSignAndPoint,       false, 10,   false, SQL_PRED_SEARCHABLE, true,  nullptr,   nullptr, nullptr,           4,        4,        true},
    {K::Float32, "REAL",      SQL_REAL,             SQL_C_FLOAT,      S::Fixed,      7,          0,  14,              4,                           false, 2,    false, SQL_PRED_SEARCHABLE, false, nullptr,   nullptr, nullptr,           0,        0,        true},
    {K::Float64, "DOUBLE",    SQL_DOUBLE,           SQL_C_DOUBLE,     S::Fixed,      15,         0,  24,              8,                           false, 2,    false, SQL_PRED_SEARCHABLE, false, nullptr,   nullptr, nullptr,           0,        0,        true},
    {K::DateTime,"DATETIME",  SQL_TYPE_TIMESTAMP,   SQL_C_TIMESTAMP,  S::Fixed,      19,         0,  19,              sizeof(SQL_TIMESTAMP_STRUCT), true, 0,    false, SQL_PRED_SEARCHABLE, false, "#",       "#",     nullptr,           0,        0,        true},
    {K::Binary,  "VARBINARY", SQL_VARBINARY,        SQL_C_BINARY,     S::Bytes,      255,        0,  0,               0,                           true,  0,    false, SQL_PRED_SEARCHABLE, false, "0x",      nullptr, "max length",      kNoScale, kNoScale, true},
    {K::Text,    "VARCHAR",   SQL_VARCHAR,          SQL_C_CHAR,       S::Characters, 255,        0,  0,               0,                           true,  0,    false, SQL_PRED_SEARCHABLE, false, "'",       "'",     "max length",      kNoScale, kNoScale, true},
    {K::Ole,     "LONGBINARY",SQL_LONGVARBINARY,    SQL_C_BINARY,     S::Fixed,      kLongSize,  0,  2 * kLongLength, kLongLength,                 true,  0,    false, SQL_PRED_NONE,       false, "0x",      nullptr, nullptr,           kNoScale, kNoScale, true},
    {K::Memo,    "LONGCHAR",  SQL_LONGVARCHAR,      SQL_C_CHAR,       S::Fixed,      kLongSize,  0,  kLongLength,     kLongLength,                 true,  0,    false, SQL_PRED_CHAR,       false, "'",       "'",     nullptr,           kNoScale, kNoScale, true},
    {K::Guid,    "GUID",      SQL_GUID,             SQL_C_GUID,       S::Fixed,      36,         0,  36,              16,                          true,  0,    false, SQL_PRED_SEARCHABLE, false, "{guid '", "'}",    nullptr,           kNoScale, kNoScale, true},
    {K::Numeric, "DECIMAL",   SQL_NUMERIC,          SQL_C_CHAR,       S::Digits,     28,         0,  0,               0,                           false, 10,   false, SQL_PRED_SEARCHABLE, false, nullptr,   nullptr, "precision,scale", 0,        28,       true},
    {K::Int64,   "BIGINT",    SQL_BIGINT,           SQL_C_SBIGINT,    S::Fixed,      19,         0,  20,              8,                           false, 10,   false, SQL_PRED_SEARCHABLE, false, nullptr,   nullptr, nullptr,           0,        0,        true},
    // "YYYY-MM-DD HH:MM:SS.fffffff": seven digits of 100 ns.
    {K::ExtendedDateTime, "DATETIME2", SQL_TYPE_TIMESTAMP, SQL_C_TIMESTAMP, S::Fixed, 27,       7,  27,              sizeof(SQL_TIMESTAMP_STRUCT), true, 0,    false, SQL_PRED_SEARCHABLE, false, "#",       "#",     nullptr,           7,        7,        true},
    {K::FixedBinary, "BINARY", SQL_BINARY,          SQL_C_BINARY,     S::Bytes,      255,        0,  0,               0,                           true,  0,    false, SQL_PRED_SEARCHABLE, false, "0x",      nullptr, "length",          kNoScale, kNoScale, true},
    // Columns of kinds the driver cannot decode read as NULL text.
    {K::Unsupported, "VARCHAR", SQL_VARCHAR,        SQL_C_CHAR,       S::Fixed,      255,        0,  255,             765,                         true,  0,    false, SQL_PRED_NONE,       false, nullptr,   nullptr, nullptr,           kNoScale, kNoScale, false},
}};
// clang-format on

constexpr bool rowsFollowKinds() {
    // Each row's kind must equal its index, so that typeRow can index by the enum value without
    // searching.
    for (std::size_t i = 0; i < kRows.size(); ++i)
        if (static_cast<std::size_t>(kRows[i].kind) != i)
            return false;
    // Unsupported must also be the last row.
    return kRows.back().kind == ColumnKind::Unsupported;
}
// Inserting, dropping or reordering a row without the enum fails the build here instead of giving
// the wrong row at run time.
static_assert(rowsFollowKinds(), "one row per ColumnKind, in its order");

} // namespace

// The whole table, the Unsupported row included; that row alone has its listed flag false.
std::span<const TypeRow> typeRows() noexcept {
    return kRows;
}

const TypeRow& typeRow(ColumnKind kind) noexcept {
    // No bounds check: `kind` must be one of the enum's values, which the static_assert ties to
    // rows.
    return kRows[static_cast<std::size_t>(kind)];
}

ColumnType columnType(const ColumnInfo& column) noexcept {
    const TypeRow& row = typeRow(column.kind);
    // Fixed rows keep these values, so a column's own maxLength and precision are ignored for
    // them: a LONGCHAR column always reports kLongSize, and INTEGER gives size 10, 0 digits,
    // display 11, octets 4.
    ColumnType type{&row, row.columnSize, row.decimalDigits, row.displaySize, row.octetLength};
    const auto length = static_cast<SQLLEN>(column.maxLength);
    switch (row.sizeRule) {
    case SizeRule::Fixed:
        break;
    case SizeRule::Characters:
        // Text: the declared length gives size and display, octets three times it; a column of
        // maxLength 50 gives size 50, display 50, octets 150.
        type = {&row, column.maxLength, 0, length, 3 * length};
        break;
    case SizeRule::Bytes:
        // Binary: display twice the bytes, octets equal to them; a column of maxLength 16 gives
        // size 16, display 32, octets 16.
        type = {&row, column.maxLength, 0, 2 * length, length};
        break;
    case SizeRule::Digits:
        // Decimal: precision 10 and scale 2 give size 10, 2 decimal digits, and display and octets
        // 12, the sign and point added.
        type = {&row, column.precision, static_cast<SQLSMALLINT>(column.scale),
                column.precision + kSignAndPoint, column.precision + kSignAndPoint};
        break;
    }
    return type;
}

// With `odbc2` the ODBC 3 datetime codes turn into their ODBC 2 ones, otherwise the ODBC 2 codes
// turn into ODBC 3 ones; a code already in the wanted form, and every non-datetime code, passes
// through unchanged.
SQLSMALLINT presentedSqlType(SQLSMALLINT sqlType, bool odbc2) noexcept {
    if (odbc2) {
        switch (sqlType) {
        case SQL_TYPE_TIMESTAMP:
            return SQL_TIMESTAMP;
        case SQL_TYPE_DATE:
            return SQL_DATE;
        case SQL_TYPE_TIME:
            return SQL_TIME;
        default:
            return sqlType;
        }
    }
    switch (sqlType) {
    case SQL_TIMESTAMP:
        return SQL_TYPE_TIMESTAMP;
    case SQL_DATE:
        return SQL_TYPE_DATE;
    case SQL_TIME:
        return SQL_TYPE_TIME;
    default:
        return sqlType;
    }
}

// Only the ODBC 3 codes count; an ODBC 2 code such as SQL_TIMESTAMP gives false, so pass a row's
// own sqlType, not a presented one.
bool isDatetime(const TypeRow& row) noexcept {
    return row.sqlType == SQL_TYPE_TIMESTAMP || row.sqlType == SQL_TYPE_DATE ||
           row.sqlType == SQL_TYPE_TIME;
}

SQLSMALLINT verboseSqlType(const TypeRow& row) noexcept {
    // DATETIME and DATETIME2 both give SQL_DATETIME; every other row gives its own code.
    return isDatetime(row) ? SQL_DATETIME : row.sqlType;
}

// In the table this holds for VARCHAR, VARBINARY, BINARY, LONGCHAR, LONGBINARY and the Unsupported
// row, which shows as VARCHAR; GUID, CURRENCY and DECIMAL give false.
bool isCharacterOrBinary(const TypeRow& row) noexcept {
    switch (row.sqlType) {
    case SQL_CHAR:
    case SQL_VARCHAR:
    case SQL_LONGVARCHAR:
    case SQL_BINARY:
    case SQL_VARBINARY:
    case SQL_LONGVARBINARY:
        return true;
    default:
        return false;
    }
}

} // namespace kelvara::driver::odbc
