// Fetching: moving a cursor forward or, when it is scrollable, anywhere in
// its result, a row or a block of rows at a time, and filling the bound
// columns of every row fetched.
#include "driver/odbc/fetch.hpp"

#include "driver/core/error.hpp"
#include "driver/core/sqlstate.hpp"
#include "driver/odbc/conversion.hpp"

#include <cstdlib>
#include <limits>

namespace kelvara::driver::odbc {
namespace {

constexpr std::uint64_t kNoPosition = ~std::uint64_t{0};

[[noreturn]] void fetchTypeOutOfRange(const char* why) {
    throw DriverError(sqlstate::kFetchTypeOutOfRange, std::string("Fetch type out of range: ") + why);
}

// Where a fetch leaves the cursor: before the first row, on a rowset that
// starts at `start`, or after the last row.
struct Landing {
    enum class Spot { BeforeStart, Rowset, AfterEnd } spot = Spot::BeforeStart;
    std::uint64_t start = 0;
    bool clippedAtStart = false; // asked for rows before the first: 01S06
};

Landing beforeStart() {
    return {Landing::Spot::BeforeStart, 0, false};
}
Landing afterEnd() {
    return {Landing::Spot::AfterEnd, 0, false};
}
Landing rowset(std::uint64_t start, bool clipped = false) {
    return {Landing::Spot::Rowset, start, clipped};
}

std::uint64_t magnitude(SQLLEN offset) {
    return offset < 0 ? static_cast<std::uint64_t>(-(offset + 1)) + 1
                      : static_cast<std::uint64_t>(offset);
}

// The rowset whose first row is `first` counted from the start (positive) or
// from the end (negative) of a result of `last` rows, as SQL_FETCH_ABSOLUTE
// positions it.
Landing absolute(SQLLEN first, std::uint64_t size, StoredRows& rows) {
    if (first > 0)
        return rowset(static_cast<std::uint64_t>(first));
    if (first == 0)
        return beforeStart();
    const std::uint64_t last = rows.count();
    const std::uint64_t back = magnitude(first);
    if (back <= last)
        return rowset(last - back + 1);
    return back > size ? beforeStart() : rowset(1, true);
}

Landing relative(const Statement& stmt, SQLLEN offset, std::uint64_t size, StoredRows& rows) {
    const bool before = stmt.rowsetStart == 0 && !stmt.afterEnd;
    if ((before && offset > 0) || (stmt.afterEnd && offset < 0))
        return absolute(offset, size, rows);
    if (before || stmt.afterEnd)
        return before ? beforeStart() : afterEnd();
    if (offset >= 0)
        return rowset(stmt.rowsetStart + static_cast<std::uint64_t>(offset));
    const std::uint64_t back = magnitude(offset);
    if (back < stmt.rowsetStart)
        return rowset(stmt.rowsetStart - back);
    return back > size ? beforeStart() : rowset(1, true);
}

// The rowset that ends on the last row, or the first rowset of a result
// shorter than a rowset.
Landing lastRowset(std::uint64_t size, StoredRows& rows) {
    const std::uint64_t last = rows.count();
    return rowset(last < size ? 1 : last - size + 1);
}

Landing prior(const Statement& stmt, std::uint64_t size, StoredRows& rows) {
    if (stmt.afterEnd)
        return lastRowset(size, rows);
    if (stmt.rowsetStart <= 1)
        return beforeStart();
    if (stmt.rowsetStart <= size)
        return rowset(1, true);
    return rowset(stmt.rowsetStart - size);
}

Landing landing(const Statement& stmt, const RowsetRequest& request, StoredRows& rows) {
    const std::uint64_t size = request.size;
    switch (request.orientation) {
    case SQL_FETCH_NEXT:
        if (stmt.afterEnd)
            return afterEnd();
        return rowset(stmt.rowsetStart == 0 ? 1 : stmt.rowsetStart + stmt.rowsetSizeUsed);
    case SQL_FETCH_PRIOR:
        return prior(stmt, size, rows);
    case SQL_FETCH_FIRST:
        return rowset(1);
    case SQL_FETCH_LAST:
        return lastRowset(size, rows);
    case SQL_FETCH_ABSOLUTE:
        return absolute(request.offset, size, rows);
    case SQL_FETCH_RELATIVE:
        return relative(stmt, request.offset, size, rows);
    case SQL_FETCH_BOOKMARK:
        fetchTypeOutOfRange("bookmarks are not supported.");
    default:
        fetchTypeOutOfRange("the orientation is not known.");
    }
}

// The address of element `index` of a bound array: column-wise arrays are
// packed by the element's size, row-wise ones by the size of the row structure.
template <class T>
T* element(T* base, const Statement& stmt, std::size_t index, SQLLEN elementSize) {
    if (base == nullptr)
        return nullptr;
    const SQLLEN offset = stmt.bindOffset != nullptr ? *stmt.bindOffset : 0;
    const SQLULEN stride =
        stmt.rowBindType == SQL_BIND_BY_COLUMN ? static_cast<SQLULEN>(elementSize) : stmt.rowBindType;
    auto* bytes = reinterpret_cast<char*>(base) + offset + index * stride;
    return reinterpret_cast<T*>(bytes);
}

// Fills the bound columns of one fetched row into element `index` of the
// bound arrays. `valueOf(column)` reads the row.
template <class ValueOf> void fillBoundRow(Statement& stmt, std::size_t index, ValueOf&& valueOf) {
    const auto& columns = stmt.result->columns();
    for (std::size_t i = 0; i < stmt.bindings.size() && i < columns.size(); ++i) {
        const ColumnBinding& binding = stmt.bindings[i];
        if (binding.cType == 0)
            continue;
        const SQLSMALLINT cType = binding.cType == SQL_C_DEFAULT
                                      ? columns[i].type.row->defaultCType
                                      : binding.cType;
        void* target = element(binding.target, stmt, index, boundElementSize(cType, binding.bufferLength));
        SQLLEN* indicator = element(binding.indicator, stmt, index, sizeof(SQLLEN));
        PieceState& piece = pieceFor(stmt, i);
        convertValue(stmt.diag, valueOf(i), columns[i], cType, piece, target, binding.bufferLength,
                     indicator);
        // SQLGetData on a bound column starts its value afresh.
        piece.position = kNoPosition;
    }
}

// Fills one row of a block and tells its status: an error in one row of
// several is that row's, and the others are still fetched.
SQLUSMALLINT fillBlockRow(Statement& stmt, std::size_t index, std::uint64_t row, bool single) {
    const std::size_t recordsBefore = stmt.diag.records().size();
    try {
        fillBoundRow(stmt, index, [&](std::size_t column) {
            return RowValue{nullptr, &stmt.stored->value(row, column), column};
        });
    } catch (const DriverError& e) {
        if (single)
            throw;
        stmt.diag.add(e.state(), std::string(e.what()) + " (row " + std::to_string(index + 1) +
                                        " of the rowset)");
        return SQL_ROW_ERROR;
    }
    return stmt.diag.records().size() > recordsBefore ? SQL_ROW_SUCCESS_WITH_INFO : SQL_ROW_SUCCESS;
}

void report(const RowsetRequest& request, SQLULEN fetched) {
    if (request.rowsFetched != nullptr)
        *request.rowsFetched = fetched;
}

SQLRETURN noRows(Statement& stmt, const RowsetRequest& request, bool pastTheEnd) {
    stmt.hasRow = false;
    stmt.rowNumber = 0;
    stmt.rowsetStart = 0;
    stmt.rowsetRows = 0;
    stmt.afterEnd = pastTheEnd;
    ++stmt.positionSerial;
    report(request, 0);
    return SQL_NO_DATA;
}

void enterRowset(Statement& stmt, std::uint64_t start, std::uint64_t rows, std::uint64_t size) {
    stmt.rowsetStart = start;
    stmt.rowsetRows = rows;
    stmt.rowsetSizeUsed = size;
    stmt.afterEnd = false;
    stmt.hasRow = true;
    stmt.rowNumber = start;
    ++stmt.positionSerial;
}

// The next row straight from the result: the program's path, which keeps
// nothing but the current row.
SQLRETURN streamNext(Statement& stmt, const RowsetRequest& request) {
    const bool limitReached = stmt.maxRows != 0 && stmt.rowNumber >= stmt.maxRows;
    if (stmt.afterEnd || limitReached || !stmt.result->next())
        return noRows(stmt, request, true);
    enterRowset(stmt, stmt.rowNumber + 1, 1, 1);
    if (!stmt.bindings.empty())
        fillBoundRow(stmt, 0, [&](std::size_t column) {
            return RowValue{stmt.result.get(), nullptr, column};
        });
    report(request, 1);
    if (request.rowStatus != nullptr)
        request.rowStatus[0] = stmt.diag.empty() ? SQL_ROW_SUCCESS : SQL_ROW_SUCCESS_WITH_INFO;
    return SQL_SUCCESS;
}

// Rows kept by the cursor take the statement's working memory, as sorts do.
std::unique_ptr<StoredRows> storeRows(Statement& stmt, std::uint64_t alreadyRead) {
    return std::make_unique<StoredRows>(*stmt.result, alreadyRead, stmt.maxRows,
                                        static_cast<std::size_t>(stmt.connection.memoryLimitMb << 20));
}

StoredRows& storedRows(Statement& stmt) {
    if (!stmt.stored) // a forward-only cursor starting to fetch blocks
        stmt.stored = storeRows(stmt, stmt.rowNumber);
    return *stmt.stored;
}

SQLRETURN fetchRows(Statement& stmt, const RowsetRequest& request) {
    if (!stmt.cursorOpen())
        throw DriverError(sqlstate::kFunctionSequenceError);
    const bool forwardOnly = stmt.cursorType == SQL_CURSOR_FORWARD_ONLY;
    if (forwardOnly && request.orientation != SQL_FETCH_NEXT)
        fetchTypeOutOfRange("the cursor is forward-only.");
    if (forwardOnly && !stmt.stored && request.size == 1)
        return streamNext(stmt, request);

    StoredRows& rows = storedRows(stmt);
    const Landing where = landing(stmt, request, rows);
    if (where.spot != Landing::Spot::Rowset)
        return noRows(stmt, request, where.spot == Landing::Spot::AfterEnd);
    if (forwardOnly)
        rows.forgetBefore(where.start);
    std::uint64_t fetched = 0;
    while (fetched < request.size && rows.reach(where.start + fetched))
        ++fetched;
    if (fetched == 0)
        return noRows(stmt, request, true);

    enterRowset(stmt, where.start, fetched, request.size);
    if (where.clippedAtStart)
        stmt.diag.add(sqlstate::kFetchBeforeFirstRowset);
    bool rowFailed = false;
    for (std::uint64_t i = 0; i < request.size; ++i) {
        SQLUSMALLINT status = SQL_ROW_NOROW;
        if (i < fetched && !stmt.bindings.empty())
            status = fillBlockRow(stmt, i, where.start + i, request.size == 1);
        else if (i < fetched)
            status = SQL_ROW_SUCCESS;
        rowFailed = rowFailed || status == SQL_ROW_ERROR;
        if (request.rowStatus != nullptr)
            request.rowStatus[i] = status;
    }
    report(request, fetched);
    if (rowFailed)
        stmt.diag.add(sqlstate::kErrorInRow, "Error in row: see the records before this one.");
    return SQL_SUCCESS;
}

} // namespace

SQLRETURN fetchRowset(Statement& stmt, const RowsetRequest& request) {
    const SQLRETURN rc = fetchRows(stmt, request);
    reportWarnings(stmt);
    return rc;
}

void reportWarnings(Statement& stmt) {
    if (!stmt.result || !stmt.result->mayWarn())
        return;
    for (const std::string& warning : stmt.result->takeWarnings())
        stmt.diag.add(sqlstate::kGeneralWarning, warning);
}

void positionInRowset(Statement& stmt, SQLULEN row) {
    if (!stmt.cursorOpen())
        throw DriverError(sqlstate::kFunctionSequenceError);
    if (!stmt.hasRow)
        throw DriverError(sqlstate::kInvalidCursorState, "Invalid cursor state: no rowset.");
    if (row == 0 || row > stmt.rowsetRows)
        throw DriverError(sqlstate::kRowValueOutOfRange,
                          "Row value out of range: the rowset has " +
                              std::to_string(stmt.rowsetRows) + " rows.");
    stmt.rowNumber = stmt.rowsetStart + row - 1;
    ++stmt.positionSerial;
}

void resetCursor(Statement& stmt) {
    stmt.hasRow = false;
    stmt.rowNumber = 0;
    stmt.rowsetStart = 0;
    stmt.rowsetRows = 0;
    stmt.rowsetSizeUsed = 1;
    stmt.afterEnd = false;
    ++stmt.positionSerial;
    stmt.stored.reset();
    if (stmt.cursorType != SQL_CURSOR_FORWARD_ONLY && stmt.result)
        stmt.stored = storeRows(stmt, 0);
}

} // namespace kelvara::driver::odbc
