#pragma once

#include "driver/core/statement_stop.hpp"
#include "driver/odbc/handles.hpp"
#include "driver/odbc/parameters.hpp"
#include "driver/odbc/stored_rows.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kelvara::driver::odbc {

// A column bound with SQLBindCol.
struct ColumnBinding {
    SQLSMALLINT cType = 0; // 0: not bound
    SQLPOINTER target = nullptr;
    SQLLEN bufferLength = 0;
    SQLLEN* indicator = nullptr;
};

// Where SQLGetData stands in one column of the current row, so that a value
// read in pieces continues where the last call stopped.
struct PieceState {
    std::uint64_t position = 0; // the cursor position (positionSerial) these pieces belong to
    std::size_t offset = 0; // bytes of the character or binary form handed out
    bool formatted = false; // `text` holds the form for this row
    bool finished = false;  // the whole value has been handed out
    SQLSMALLINT cType = 0;  // the C type the pieces are read as
    // The character form of a number, date or GUID: short enough to need no
    // allocation.
    std::uint8_t shortLength = 0;
    std::array<char, 64> shortForm{};
    std::string text; // any other form, kept to reuse its storage
};

class Statement : public HandleBase {
public:
    static constexpr HandleTag kTag = HandleTag::Statement;
    explicit Statement(Connection& c) : HandleBase(kTag), connection(c) {}

    enum class State { Allocated, Prepared, Executed };

    Connection& connection;
    State state = State::Allocated;
    std::string statementText;
    std::string cursorName; // empty until set or asked for
    std::unique_ptr<ResultSet> result;
    bool fromSqlPrepare = false; // so SQLExecute may run it again after the cursor closes
    bool hasRow = false;         // positioned on a row
    std::uint64_t rowNumber = 0; // the current row, counted from 1; 0 before the first
    // Rows kept for a scrollable cursor or a block fetch; null while a
    // forward-only cursor streams one row at a time.
    std::unique_ptr<StoredRows> stored;
    std::uint64_t rowsetStart = 0; // the first row of the current rowset; 0 before the first
    std::uint64_t rowsetRows = 0;  // rows in the current rowset
    std::uint64_t rowsetSizeUsed = 1; // the rowset size of the fetch that made it
    bool afterEnd = false;         // a fetch went past the last row
    // Changes with every move of the cursor, so that SQLGetData starts a
    // value afresh on a new position even when it is the same row again.
    std::uint64_t positionSerial = 0;
    std::vector<ColumnBinding> bindings;
    std::vector<ParameterBinding> parameters; // by parameter number - 1
    // Set between an execution that returned SQL_NEED_DATA and the
    // SQLParamData that runs it (or SQLCancel).
    std::optional<DataAtExecution> awaitingData;
    std::vector<PieceState> pieces;

    // Raised by SQLCancel from another thread while a call runs.
    StopFlag stop;
    // What the current execution's temporary files and memory hold.
    std::shared_ptr<SpillBudget> spill;
    std::shared_ptr<MemoryAccount> memory;

    // Attributes.
    SQLULEN queryTimeout = 0; // seconds an execution or a fetch may run; 0: no limit
    SQLULEN maxRows = 0;
    SQLULEN maxLength = 0;
    SQLULEN cursorType = SQL_CURSOR_FORWARD_ONLY; // or SQL_CURSOR_STATIC
    SQLULEN rowArraySize = 1;
    SQLULEN rowsetSize = 1; // SQL_ROWSET_SIZE, the rowset of SQLExtendedFetch
    SQLULEN rowBindType = SQL_BIND_BY_COLUMN;
    SQLULEN* rowsFetched = nullptr;
    SQLUSMALLINT* rowStatus = nullptr;
    SQLLEN* bindOffset = nullptr;
    SQLULEN noScan = SQL_NOSCAN_OFF;
    SQLULEN metadataId = SQL_FALSE;

    bool cursorOpen() const noexcept { return state == State::Executed && result != nullptr; }
};

} // namespace kelvara::driver::odbc
