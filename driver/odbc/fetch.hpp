#pragma once

#include "driver/odbc/conversion.hpp"
#include "driver/odbc/statement.hpp"

#include <sql.h>
#include <sqlext.h>

namespace kelvara::driver::odbc {

// One call of SQLFetch, SQLFetchScroll or SQLExtendedFetch: where the rowset
// goes and where its size and the status of its rows are reported.
struct RowsetRequest {
    SQLSMALLINT orientation = SQL_FETCH_NEXT;
    SQLLEN offset = 0;
    SQLULEN size = 1;
    SQLULEN* rowsFetched = nullptr;
    SQLUSMALLINT* rowStatus = nullptr;
};

// Moves the cursor to the rowset the request names, fills the bound columns
// of each of its rows and positions on its first row. A forward-only cursor
// fetching single rows reads straight from the result; every other fetch goes
// through the statement's stored rows.
SQLRETURN fetchRowset(Statement& stmt, const RowsetRequest& request);

// SQLSetPos(SQL_POSITION): makes row `row` (from 1) of the rowset current.
void positionInRowset(Statement& stmt, SQLULEN row);

// Before the first row of a freshly executed result; stores rows from the
// start when the cursor is scrollable.
void resetCursor(Statement& stmt);

// Adds the warnings the statement's result found while it read rows (a
// damaged index it read around) to its diagnostics, each once.
void reportWarnings(Statement& stmt);

// A value of the current row. Inline, as it runs for every SQLGetData.
inline RowValue currentValue(const Statement& stmt, std::size_t column) {
    if (stmt.stored)
        return {nullptr, &stmt.stored->value(stmt.rowNumber, column), column};
    return {stmt.result.get(), nullptr, column};
}

// The state of SQLGetData in a column of the current row.
inline PieceState& pieceFor(Statement& stmt, std::size_t column) {
    PieceState& piece = stmt.pieces[column];
    if (piece.position != stmt.positionSerial) {
        piece.position = stmt.positionSerial;
        piece.offset = 0;
        piece.formatted = false;
        piece.finished = false;
        piece.cType = 0;
    }
    return piece;
}

} // namespace kelvara::driver::odbc
