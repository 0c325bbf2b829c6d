// Statements: preparing and executing SELECTs, describing and fetching their
// results, catalog functions and statement attributes.
#include "driver/odbc/api.hpp"
#include "driver/odbc/catalog_functions.hpp"
#include "driver/odbc/conversion.hpp"
#include "driver/odbc/dispatch.hpp"
#include "driver/odbc/fetch.hpp"
#include "driver/odbc/input_text.hpp"
#include "driver/odbc/output.hpp"
#include "driver/odbc/query_result.hpp"

#include <cstring>
#include <string>

namespace kelvara::driver::odbc {
namespace {

// Implements the ODBC statement calls of a read-only driver: preparing and running queries,
// data-at-execution parameters, describing and fetching results, cursor names, statement
// attributes and catalog functions. Every entry point runs its work as a lambda inside
// dispatch<Statement>, and errors are raised as DriverError exceptions carrying an SQLSTATE. A
// statement moves from Allocated to Prepared once it holds a result, and to Executed once that
// result has been started. fromSqlPrepare decides what closing the cursor leaves behind: a result
// from SQLPrepare stays so it can be run again, while one from SQLExecDirect or a catalog call is
// dropped. Data-at-execution parameters run in a fixed order: the executing call returns
// SQL_NEED_DATA, then SQLParamData and SQLPutData alternate, and the last SQLParamData opens the
// cursor.
[[noreturn]] void sequenceError() {
    throw DriverError(sqlstate::kFunctionSequenceError);
}

// Statement text is required: a null pointer is an error, not an empty text.
std::string requiredText(const TextArg& text) {
    // Only a null pointer is refused here, so an empty but non-null text still reaches inputText.
    if (text.text == nullptr)
        throw DriverError(sqlstate::kInvalidUseOfNullPointer);
    return inputText(text);
}

bool odbc2(const Statement& stmt) {
    // Several answers below switch on this, such as type codes from presentedSqlType and the
    // columns of some catalog results.
    return stmt.connection.odbcVersion() == SQL_OV_ODBC2;
}

Database& databaseOf(Statement& stmt) {
    // The connection is checked before its database is dereferenced, and prepares and catalog
    // calls reach the database only through here.
    if (!stmt.connection.connected())
        throw DriverError(sqlstate::kConnectionNotOpen);
    return *stmt.connection.database;
}

void closeCursorOf(Statement& stmt) {
    // The row, the row counter and the stored data are cleared in every state, so SQL_CLOSE and
    // SQLMoreResults may call this with no cursor open.
    stmt.hasRow = false;
    stmt.rowNumber = 0;
    stmt.stored.reset();
    if (stmt.state != Statement::State::Executed)
        return;
    // After an execution, a statement from SQLPrepare falls back to Prepared and keeps its result
    // to run again, while any other statement loses its result and returns to Allocated.
    if (stmt.fromSqlPrepare) {
        stmt.state = Statement::State::Prepared;
    } else {
        stmt.state = Statement::State::Allocated;
        stmt.result.reset();
    }
}

// Between SQL_NEED_DATA and the last SQLParamData only the calls that send
// the data, SQLCancel and freeing the statement are in sequence.
void requireNoDataAwaited(const Statement& stmt) {
    if (stmt.awaitingData)
        throw DriverError(sqlstate::kFunctionSequenceError,
                          "Function sequence error: the statement is waiting for parameter data "
                          "(SQLParamData and SQLPutData).");
}

void requireNoCursor(const Statement& stmt) {
    // The pending-data check comes first, so a statement waiting for parameter data reports that
    // sequence error even if a cursor is also open.
    requireNoDataAwaited(stmt);
    if (stmt.cursorOpen())
        throw DriverError(sqlstate::kInvalidCursorState,
                          "Invalid cursor state: a result set is still open.");
}

// Cancelled, timed out, or past the memory or spill limit.
bool isStop(const DriverError& error) {
    // States are compared as code strings, so any error raised with one of these three states
    // counts as a stop, whatever its message.
    const std::string_view state = error.sqlstate();
    return state == sqlstate::kOperationCanceled.code || state == sqlstate::kTimeoutExpired.code ||
           state == sqlstate::kMemoryAllocation.code;
}

// Runs an execution or a fetch so that SQLCancel from another thread and
// the query timeout can stop it. A stopped statement lets go of its cursor,
// and after SQLExecDirect of its result, with the memory and temporary
// files they hold; the connection goes on.
template <class Body> SQLRETURN stoppable(Statement& stmt, Body&& body) {
    // The RunningStatement holds the stop flag, the query timeout, the spill budget and the memory
    // account for exactly as long as body() runs.
    const RunningStatement running(stmt.stop, stmt.queryTimeout, stmt.spill.get(), stmt.memory.get());
    try {
        return body();
    } catch (const DriverError& error) {
        // Errors other than these three states leave the cursor and result as they were, and every
        // error, stop or not, is rethrown to the caller.
        if (isStop(error)) {
            closeCursorOf(stmt);
            // This also covers a stop raised before the state reached Executed. For example, when
            // SQLExecDirect is stopped inside openCursor's start, closeCursorOf returns early
            // because the state is still Prepared, and only this line drops the result.
            if (!stmt.fromSqlPrepare) {
                stmt.result.reset();
                stmt.state = Statement::State::Allocated;
            }
        }
        throw;
    }
}

// Runs a result that is ready: positions before its first row. Parameter
// values are read from the application's buffers now, as ODBC specifies,
// or taken from what SQLPutData sent.
void openCursor(Statement& stmt, const std::vector<SentData>& sent = {}) {
    // Only the first parameterCount bindings are read, and pieces sent through SQLPutData are
    // handed along for the parameters that were sent at execution.
    stmt.result->setParameters(
        readParameters(stmt.parameters, stmt.result->parameterCount(), sent));
    // Each execution gets new budgets, and shifting by 20 turns megabytes into bytes: a 64 MB
    // limit becomes 67108864. The budgets of the previous execution go once no other holder keeps
    // them.
    stmt.spill = std::make_shared<SpillBudget>(stmt.connection.spillLimitMb,
                                               stmt.connection.memoryLimitMb << 20);
    stmt.memory = std::make_shared<MemoryAccount>(stmt.connection.memoryLimitMb << 20);
    // If start throws, stoppable cleans up after a stop and the rest of this function is skipped,
    // so a failed start never marks the statement Executed.
    stoppable(stmt, [&]() -> SQLRETURN {
        stmt.result->start();
        return SQL_SUCCESS;
    });
    // These steps run only after a successful start: the state becomes Executed, which
    // closeCursorOf later undoes, and each result column gets a fresh PieceState for SQLGetData's
    // pieceFor.
    stmt.state = Statement::State::Executed;
    stmt.pieces.assign(stmt.result->columns().size(), PieceState{});
    resetCursor(stmt);
    reportWarnings(stmt);
}

// Runs a prepared statement, unless some parameters are to be sent at
// execution time: then SQL_NEED_DATA, and SQLParamData runs it once they are.
SQLRETURN executePrepared(Statement& stmt) {
    // The waiting indices keep the order that dataAtExecutionParameters gives them, and
    // SQLParamData hands the parameters out in that order.
    auto waiting = dataAtExecutionParameters(stmt.parameters, stmt.result->parameterCount());
    if (waiting.empty()) {
        openCursor(stmt);
        return SQL_SUCCESS;
    }
    // asked starts at 0. sent gets one slot per bound parameter, not per waiting one, so
    // SQLPutData and readParameters index it by parameter position.
    stmt.awaitingData = DataAtExecution{std::move(waiting), 0, {}};
    stmt.awaitingData->sent.resize(stmt.parameters.size());
    return SQL_NEED_DATA;
}

// Gives up an execution waiting for parameter data: the statement is again
// as SQLPrepare left it, or unprepared after SQLExecDirect.
void abandonDataAtExecution(Statement& stmt) {
    // Pieces already sent are thrown away with awaitingData, and nothing is executed.
    stmt.awaitingData.reset();
    if (!stmt.fromSqlPrepare) {
        stmt.result.reset();
        stmt.state = Statement::State::Allocated;
    }
}

void prepareText(Statement& stmt, const std::string& text) {
    // The old result is dropped and fromSqlPrepare cleared before parsing, so a failing
    // prepareQuery leaves the statement unprepared instead of holding a stale result. The new text
    // is recorded even then.
    requireNoCursor(stmt);
    stmt.result.reset();
    stmt.state = Statement::State::Allocated;
    stmt.fromSqlPrepare = false;
    stmt.statementText = text;
    // What preparing builds (tokens, syntax tree, bound expressions) counts
    // against the memory limit as an execution's collections do.
    const std::uint64_t limit = stmt.connection.memoryLimitMb << 20;
    const auto account = std::make_shared<MemoryAccount>(limit);
    // Unlike an execution, preparing is given a timeout of 0 and no spill budget. The stop flag
    // still goes with it.
    const RunningStatement preparing(stmt.stop, 0, nullptr, account.get());
    // For example, a 1000-byte text charges 2000 bytes before any parsing starts.
    chargeRunning(2 * text.size(), "Reading the statement's text"); // the text and the statement's copy
    // The same byte limit goes to prepareQuery as well as to the account above.
    stmt.result = prepareQuery(databaseOf(stmt), text, limit);
    stmt.state = Statement::State::Prepared;
}

void runCatalog(Statement& stmt, std::unique_ptr<ResultSet> result) {
    // A catalog result is started at once and counts as not coming from SQLPrepare: closing its
    // cursor drops it, and SQLExecute refuses to rerun it.
    stmt.result = std::move(result);
    stmt.fromSqlPrepare = false;
    openCursor(stmt);
}

// The cursor's name: the one the application set, or one made up from the
// statement's place in memory, which no other statement shares.
const std::string& cursorNameOf(Statement& stmt) {
    // The name is made on first request and then kept, so later calls return the same name.
    // setCursorName refuses the SQL_CUR prefix, so no name an application sets can clash with a
    // made-up one.
    if (stmt.cursorName.empty())
        stmt.cursorName = "SQL_CUR" + std::to_string(reinterpret_cast<std::uintptr_t>(&stmt));
    return stmt.cursorName;
}

const ResultColumn& resultColumn(const Statement& stmt, SQLUSMALLINT column) {
    // Describing is allowed once a statement is prepared, before execution. Columns count from 1,
    // so column 0, the bookmark, fails with the index error.
    if (stmt.state == Statement::State::Allocated || !stmt.result)
        sequenceError();
    const auto& columns = stmt.result->columns();
    // The check runs before indexing, so columns[column - 1u] is always in range.
    if (column < 1 || column > columns.size())
        throw DriverError(sqlstate::kInvalidDescriptorIndex, "Invalid descriptor index: column " +
                                                                 std::to_string(column) +
                                                                 " does not exist.");
    return columns[column - 1u];
}

// Answers the numeric fields of SQLColAttribute. The ODBC 2 field identifiers share their cases
// with the matching ODBC 3 fields.
SQLLEN numberOf(const ResultColumn& column, SQLUSMALLINT field, bool odbc2Types) {
    const ColumnType& t = column.type;
    const TypeRow& row = *t.row;
    const bool datetime = isDatetime(row);
    switch (field) {
    case SQL_DESC_TYPE:
        // ODBC 2 applications get the concise ODBC 2 code here as well, not the verbose type.
        return odbc2Types ? presentedSqlType(row.sqlType, true) : verboseSqlType(row);
    case SQL_DESC_CONCISE_TYPE: // also SQL_COLUMN_TYPE
        return presentedSqlType(row.sqlType, odbc2Types);
    case SQL_DESC_DATETIME_INTERVAL_CODE:
        // Every datetime type reports the timestamp subcode, and all other types report 0.
        return datetime ? SQL_CODE_TIMESTAMP : 0;
    case SQL_DESC_LENGTH:
    case SQL_COLUMN_PRECISION:
        return static_cast<SQLLEN>(t.columnSize);
    case SQL_DESC_PRECISION:
        // For datetime types the precision is the number of fractional-second digits; for all
        // other types it is the column size.
        return datetime ? t.decimalDigits : static_cast<SQLLEN>(t.columnSize);
    case SQL_DESC_SCALE:
    case SQL_COLUMN_SCALE:
        return t.decimalDigits;
    case SQL_DESC_DISPLAY_SIZE:
        return t.displaySize;
    case SQL_DESC_OCTET_LENGTH:
    case SQL_COLUMN_LENGTH:
        return t.octetLength;
    case SQL_DESC_NULLABLE:
    case SQL_COLUMN_NULLABLE:
        return column.nullable ? SQL_NULLABLE : SQL_NO_NULLS;
    case SQL_DESC_UNSIGNED:
        return row.isUnsigned ? SQL_TRUE : SQL_FALSE;
    case SQL_DESC_AUTO_UNIQUE_VALUE:
        return column.autoUnique ? SQL_TRUE : SQL_FALSE;
    case SQL_DESC_CASE_SENSITIVE:
        return row.caseSensitive ? SQL_TRUE : SQL_FALSE;
    case SQL_DESC_SEARCHABLE:
        return row.searchable;
    case SQL_DESC_UPDATABLE:
        // Every column reports this value, whatever its type.
        return SQL_ATTR_READONLY;
    case SQL_DESC_FIXED_PREC_SCALE:
        return row.fixedPrecScale ? SQL_TRUE : SQL_FALSE;
    case SQL_DESC_NUM_PREC_RADIX:
        return row.numPrecRadix;
    case SQL_DESC_UNNAMED:
        return column.name.empty() ? SQL_UNNAMED : SQL_NAMED;
    default:
        // Text fields never get here, because colAttribute asks textOf first and comes here only
        // when textOf gives nullptr.
        throw DriverError(sqlstate::kInvalidDescriptorFieldIdentifier);
    }
}

// The text answer of SQLColAttribute, or nullptr when `field` is numeric.
const char* textOf(const ResultColumn& column, SQLUSMALLINT field) {
    const TypeRow& row = *column.type.row;
    // The type row may hold null literal prefixes and suffixes, which are answered as empty text.
    const auto orEmpty = [](const char* text) { return text != nullptr ? text : ""; };
    switch (field) {
    // Name, label and base column name all give the same name.
    case SQL_DESC_NAME:
    case SQL_COLUMN_NAME:
    case SQL_DESC_LABEL:
    case SQL_DESC_BASE_COLUMN_NAME:
        return column.name.c_str();
    case SQL_DESC_TABLE_NAME:
    case SQL_DESC_BASE_TABLE_NAME:
        return column.tableName.c_str();
    case SQL_DESC_TYPE_NAME:
    case SQL_DESC_LOCAL_TYPE_NAME:
        return row.typeName;
    case SQL_DESC_SCHEMA_NAME:
    case SQL_DESC_CATALOG_NAME:
        // Schema and catalog are always empty text.
        return "";
    case SQL_DESC_LITERAL_PREFIX:
        return orEmpty(row.literalPrefix);
    case SQL_DESC_LITERAL_SUFFIX:
        return orEmpty(row.literalSuffix);
    default:
        return nullptr;
    }
}

} // namespace

SQLRETURN setStmtAttr(SQLHSTMT handle, SQLINTEGER attribute, SQLPOINTER value,
                      SQLINTEGER) noexcept {
    return dispatch<Statement>(handle, [&](Statement& stmt) -> SQLRETURN {
        // Integer attributes arrive inside the pointer itself, while the *_PTR attributes arrive
        // as real pointers. The length argument is ignored.
        const auto number = static_cast<SQLULEN>(reinterpret_cast<std::uintptr_t>(value));
        // Values the driver cannot honour are replaced by the one it can,
        // with 01S02, as ODBC prescribes.
        const auto keep = [&](bool supported, const char* what) -> SQLRETURN {
            if (!supported)
                stmt.diag.add(sqlstate::kOptionValueChanged,
                              std::string("Option value changed: ") + what);
            return SQL_SUCCESS;
        };
        switch (attribute) {
        case SQL_ATTR_QUERY_TIMEOUT:
            // These five values are stored exactly as given, with no range check.
            stmt.queryTimeout = number;
            return SQL_SUCCESS;
        case SQL_ATTR_MAX_ROWS:
            stmt.maxRows = number;
            return SQL_SUCCESS;
        case SQL_ATTR_MAX_LENGTH:
            stmt.maxLength = number;
            return SQL_SUCCESS;
        case SQL_ATTR_NOSCAN:
            stmt.noScan = number;
            return SQL_SUCCESS;
        case SQL_ATTR_METADATA_ID:
            stmt.metadataId = number;
            return SQL_SUCCESS;
        case SQL_ATTR_CURSOR_TYPE:
            // Keyset-driven and dynamic cursors would see changes; nothing
            // changes a file opened read-only, so a static cursor serves.
            requireNoCursor(stmt);
            // Any value other than forward-only becomes static, including keyset-driven, dynamic
            // and unknown numbers. For example, SQL_CURSOR_DYNAMIC is stored as SQL_CURSOR_STATIC
            // and adds 01S02.
            stmt.cursorType =
                number == SQL_CURSOR_FORWARD_ONLY ? SQL_CURSOR_FORWARD_ONLY : SQL_CURSOR_STATIC;
            return keep(number == SQL_CURSOR_FORWARD_ONLY || number == SQL_CURSOR_STATIC,
                        "scrollable cursors are static.");
        case SQL_ATTR_CONCURRENCY:
            // Concurrency is never stored: getStmtAttr always reports read-only.
            return keep(number == SQL_CONCUR_READ_ONLY, "cursors are read-only.");
        case SQL_ATTR_CURSOR_SCROLLABLE:
            requireNoCursor(stmt);
            // Scrollability and cursor type share one field, so setting either one overrides the
            // other.
            stmt.cursorType =
                number == SQL_SCROLLABLE ? SQL_CURSOR_STATIC : SQL_CURSOR_FORWARD_ONLY;
            return SQL_SUCCESS;
        case SQL_ATTR_CURSOR_SENSITIVITY:
            // Only SQL_SENSITIVE is changed, and insensitive and unspecified are accepted as they
            // are.
            return keep(number != SQL_SENSITIVE, "cursors are insensitive.");
        case SQL_ATTR_ROW_ARRAY_SIZE:
        case SQL_ROWSET_SIZE:
            // Zero is refused. The two sizes are stored apart because SQLFetch and SQLFetchScroll
            // use the row array size, while SQLExtendedFetch uses the rowset size.
            if (number == 0)
                throw DriverError(sqlstate::kInvalidAttributeValue,
                                  "Invalid attribute value: a rowset holds at least one row.");
            (attribute == SQL_ROWSET_SIZE ? stmt.rowsetSize : stmt.rowArraySize) = number;
            return SQL_SUCCESS;
        case SQL_ATTR_ROW_BIND_TYPE:
            stmt.rowBindType = number;
            return SQL_SUCCESS;
        case SQL_ATTR_ROWS_FETCHED_PTR:
            // Only the pointer is kept, and the fetch calls write through it later. The
            // application's buffer must therefore outlive the fetches.
            stmt.rowsFetched = static_cast<SQLULEN*>(value);
            return SQL_SUCCESS;
        case SQL_ATTR_ROW_STATUS_PTR:
            stmt.rowStatus = static_cast<SQLUSMALLINT*>(value);
            return SQL_SUCCESS;
        case SQL_ATTR_ROW_BIND_OFFSET_PTR:
            stmt.bindOffset = static_cast<SQLLEN*>(value);
            return SQL_SUCCESS;
        case SQL_ATTR_RETRIEVE_DATA:
            return keep(number == SQL_RD_ON, "data is always retrieved.");
        case SQL_ATTR_USE_BOOKMARKS:
            return keep(number == SQL_UB_OFF, "bookmarks are not supported.");
        case SQL_ATTR_ASYNC_ENABLE:
            return keep(number == SQL_ASYNC_ENABLE_OFF, "execution is synchronous.");
        case SQL_ATTR_ENABLE_AUTO_IPD:
            return keep(number == SQL_FALSE, "parameters are not described.");
        case SQL_ATTR_SIMULATE_CURSOR:
        case SQL_ATTR_KEYSET_SIZE:
        case SQL_ATTR_PARAMSET_SIZE:
        case SQL_ATTR_PARAM_BIND_TYPE:
        case SQL_ATTR_PARAM_BIND_OFFSET_PTR:
        case SQL_ATTR_PARAM_OPERATION_PTR:
        case SQL_ATTR_PARAM_STATUS_PTR:
        case SQL_ATTR_PARAMS_PROCESSED_PTR:
        case SQL_ATTR_ROW_OPERATION_PTR:
            // Attributes that ODBC defines but this driver lacks report the optional-feature
            // state, unlike the unknown identifiers below.
            throw DriverError(sqlstate::kOptionalFeatureNotImplemented);
        default:
            throw DriverError(sqlstate::kInvalidAttributeIdentifier);
        }
    });
}

SQLRETURN getStmtAttr(SQLHSTMT handle, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER,
                      SQLINTEGER* stringLength) noexcept {
    return dispatch<Statement>(handle, [&](Statement& stmt) -> SQLRETURN {
        // Integer answers gather here and are written by the single putFixed after the switch.
        // Pointer attributes return early with their own putFixed.
        SQLULEN number = 0;
        switch (attribute) {
        case SQL_ATTR_QUERY_TIMEOUT:
            number = stmt.queryTimeout;
            break;
        case SQL_ATTR_MAX_ROWS:
            number = stmt.maxRows;
            break;
        case SQL_ATTR_MAX_LENGTH:
            number = stmt.maxLength;
            break;
        case SQL_ATTR_NOSCAN:
            number = stmt.noScan;
            break;
        case SQL_ATTR_METADATA_ID:
            number = stmt.metadataId;
            break;
        case SQL_ATTR_CURSOR_TYPE:
            number = stmt.cursorType;
            break;
        case SQL_ATTR_CONCURRENCY:
            // These fixed answers match the only values setStmtAttr accepts without 01S02.
            number = SQL_CONCUR_READ_ONLY;
            break;
        case SQL_ATTR_CURSOR_SCROLLABLE:
            number = stmt.cursorType == SQL_CURSOR_FORWARD_ONLY ? SQL_NONSCROLLABLE : SQL_SCROLLABLE;
            break;
        case SQL_ATTR_CURSOR_SENSITIVITY:
            number = SQL_INSENSITIVE;
            break;
        case SQL_ATTR_ROW_ARRAY_SIZE:
            number = stmt.rowArraySize;
            break;
        case SQL_ROWSET_SIZE:
            number = stmt.rowsetSize;
            break;
        case SQL_ATTR_ROW_BIND_TYPE:
            number = stmt.rowBindType;
            break;
        case SQL_ATTR_RETRIEVE_DATA:
            number = SQL_RD_ON;
            break;
        case SQL_ATTR_USE_BOOKMARKS:
            number = SQL_UB_OFF;
            break;
        case SQL_ATTR_ASYNC_ENABLE:
            number = SQL_ASYNC_ENABLE_OFF;
            break;
        case SQL_ATTR_ENABLE_AUTO_IPD:
            number = SQL_FALSE;
            break;
        case SQL_ATTR_PARAMSET_SIZE:
            // Always one parameter set, since setStmtAttr refuses this attribute.
            number = 1;
            break;
        case SQL_ATTR_ROW_NUMBER:
            // The row number has a meaning only on a current row, so it fails before the first
            // fetch and after a close.
            if (!stmt.hasRow)
                throw DriverError(sqlstate::kInvalidCursorState,
                                  "Invalid cursor state: no current row.");
            number = stmt.rowNumber;
            break;
        case SQL_ATTR_ROWS_FETCHED_PTR:
            // The stored pointer itself is written out as a pointer-sized value.
            putFixed(static_cast<SQLPOINTER>(stmt.rowsFetched), value, stringLength);
            return SQL_SUCCESS;
        case SQL_ATTR_ROW_STATUS_PTR:
            putFixed(static_cast<SQLPOINTER>(stmt.rowStatus), value, stringLength);
            return SQL_SUCCESS;
        case SQL_ATTR_ROW_BIND_OFFSET_PTR:
            putFixed(static_cast<SQLPOINTER>(stmt.bindOffset), value, stringLength);
            return SQL_SUCCESS;
        case SQL_ATTR_APP_ROW_DESC:
        case SQL_ATTR_APP_PARAM_DESC:
        case SQL_ATTR_IMP_ROW_DESC:
        case SQL_ATTR_IMP_PARAM_DESC:
            // No descriptor handles exist, so asking for one fails as unimplemented.
            throw DriverError(sqlstate::kOptionalFeatureNotImplemented,
                              "Descriptors are not supported.");
        default:
            throw DriverError(sqlstate::kInvalidAttributeIdentifier);
        }
        putFixed(number, value, stringLength);
        return SQL_SUCCESS;
    });
}

SQLRETURN prepare(SQLHSTMT handle, const TextArg& text) noexcept {
    return dispatch<Statement>(handle, [&](Statement& stmt) -> SQLRETURN {
        prepareText(stmt, requiredText(text));
        // This is set only after prepareText succeeds, because prepareText clears it first. A
        // failed SQLPrepare therefore leaves a statement that SQLExecute refuses.
        stmt.fromSqlPrepare = true;
        return SQL_SUCCESS;
    });
}

SQLRETURN execute(SQLHSTMT handle) noexcept {
    return dispatch<Statement>(handle, [&](Statement& stmt) -> SQLRETURN {
        // The cursor check comes first, so an open cursor reports the invalid cursor state rather
        // than a sequence error.
        requireNoCursor(stmt);
        // SQLExecute needs a result from SQLPrepare. A catalog result or one left over from
        // SQLExecDirect fails here.
        if (stmt.state != Statement::State::Prepared || !stmt.fromSqlPrepare)
            sequenceError();
        return executePrepared(stmt);
    });
}

SQLRETURN execDirect(SQLHSTMT handle, const TextArg& text) noexcept {
    return dispatch<Statement>(handle, [&](Statement& stmt) -> SQLRETURN {
        // fromSqlPrepare stays false, so closing the cursor, abandoning parameter data or a stop
        // drops the result.
        prepareText(stmt, requiredText(text));
        return executePrepared(stmt);
    });
}

SQLRETURN getCursorName(SQLHSTMT handle, const TextBuffer& name, SQLSMALLINT* nameLength) noexcept {
    return dispatch<Statement>(handle, [&](Statement& stmt) -> SQLRETURN {
        // Asking for the name creates one if none was set, and that name then stays with the
        // statement.
        putString(stmt.diag, cursorNameOf(stmt), name, nameLength);
        return SQL_SUCCESS;
    });
}

SQLRETURN setCursorName(SQLHSTMT handle, const TextArg& name) noexcept {
    return dispatch<Statement>(handle, [&](Statement& stmt) -> SQLRETURN {
        requireNoCursor(stmt);
        std::string text = requiredText(name);
        // The prefixes ODBC keeps for the names drivers make up.
        const bool reserved = text.rfind("SQLCUR", 0) == 0 || text.rfind("SQL_CUR", 0) == 0;
        if (text.empty() || reserved)
            throw DriverError(sqlstate::kInvalidCursorName,
                              "Invalid cursor name: '" + text + "'.");
        // Names are compared exactly, case included, against every other statement on the
        // connection. A made-up name counts too, but only once it has been asked for.
        for (const auto& other : stmt.connection.statements)
            if (other.get() != &stmt && other->cursorName == text)
                throw DriverError(sqlstate::kDuplicateCursorName,
                                  "Duplicate cursor name: '" + text + "' names another statement.");
        stmt.cursorName = std::move(text);
        return SQL_SUCCESS;
    });
}

SQLRETURN paramData(SQLHSTMT handle, SQLPOINTER* token) noexcept {
    return dispatch<Statement>(handle, [&](Statement& stmt) -> SQLRETURN {
        if (!stmt.awaitingData)
            sequenceError();
        DataAtExecution& awaiting = *stmt.awaitingData;
        // Each call before the last hands out the next waiting parameter and returns
        // SQL_NEED_DATA. The call after all have been handed out runs the statement. With two such
        // parameters, the first and second calls each ask for one, and the third opens the cursor.
        if (awaiting.asked < awaiting.waiting.size()) {
            // The application tells its parameters apart by the value
            // pointer it bound, which is handed back as it was.
            const std::size_t index = awaiting.waiting[awaiting.asked++];
            // A null token is allowed; the parameter is still counted as handed out.
            if (token != nullptr)
                *token = stmt.parameters[index].value;
            return SQL_NEED_DATA;
        }
        // The pieces are moved out and awaitingData reset before openCursor, so the statement
        // stops waiting for data whether or not the execution succeeds.
        const std::vector<SentData> sent = std::move(awaiting.sent);
        stmt.awaitingData.reset();
        openCursor(stmt, sent);
        return SQL_SUCCESS;
    });
}

SQLRETURN putData(SQLHSTMT handle, SQLPOINTER data, SQLLEN length) noexcept {
    return dispatch<Statement>(handle, [&](Statement& stmt) -> SQLRETURN {
        // Data is accepted only while receiving() holds for the pending execution, and each call
        // appends one more piece to the current parameter's slot in sent.
        if (!stmt.awaitingData || !stmt.awaitingData->receiving())
            sequenceError();
        DataAtExecution& awaiting = *stmt.awaitingData;
        const std::size_t index = awaiting.current();
        appendSentPiece(awaiting.sent[index], stmt.parameters[index], data, length);
        return SQL_SUCCESS;
    });
}

SQLRETURN numResultCols(SQLHSTMT handle, SQLSMALLINT* count) noexcept {
    return dispatch<Statement>(handle, [&](Statement& stmt) -> SQLRETURN {
        // Works once a statement is prepared or executed, and catalog results count too.
        if (stmt.state == Statement::State::Allocated || !stmt.result)
            sequenceError();
        if (count != nullptr)
            *count = static_cast<SQLSMALLINT>(stmt.result->columns().size());
        return SQL_SUCCESS;
    });
}

SQLRETURN describeCol(SQLHSTMT handle, SQLUSMALLINT column, const TextBuffer& name,
                      SQLSMALLINT* nameLength, SQLSMALLINT* dataType, SQLULEN* columnSize,
                      SQLSMALLINT* decimalDigits, SQLSMALLINT* nullable) noexcept {
    return dispatch<Statement>(handle, [&](Statement& stmt) -> SQLRETURN {
        const ResultColumn& c = resultColumn(stmt, column);
        // All output pointers but the name are checked for null one by one. The type code follows
        // the connection's ODBC version, as in SQLColAttribute.
        putString(stmt.diag, c.name, name, nameLength);
        if (dataType != nullptr)
            *dataType = presentedSqlType(c.type.row->sqlType, odbc2(stmt));
        if (columnSize != nullptr)
            *columnSize = c.type.columnSize;
        if (decimalDigits != nullptr)
            *decimalDigits = c.type.decimalDigits;
        if (nullable != nullptr)
            *nullable = c.nullable ? SQL_NULLABLE : SQL_NO_NULLS;
        return SQL_SUCCESS;
    });
}

SQLRETURN colAttribute(SQLHSTMT handle, SQLUSMALLINT column, SQLUSMALLINT field, SQLPOINTER text,
                       SQLSMALLINT bufferLength, SQLSMALLINT* textLength, SQLLEN* number,
                       Width width) noexcept {
    return dispatch<Statement>(handle, [&](Statement& stmt) -> SQLRETURN {
        // The count fields need no column number, so they are answered before resultColumn checks
        // one.
        if (field == SQL_DESC_COUNT || field == SQL_COLUMN_COUNT) {
            if (stmt.state == Statement::State::Allocated || !stmt.result)
                sequenceError();
            if (number != nullptr)
                *number = static_cast<SQLLEN>(stmt.result->columns().size());
            return SQL_SUCCESS;
        }
        const ResultColumn& c = resultColumn(stmt, column);
        // Text answers are written in bytes, in the width the caller asked for. Any other field
        // goes to numberOf, which fails on identifiers it does not know.
        if (const char* answer = textOf(c, field)) {
            putString(stmt.diag, answer, textBuffer(text, bufferLength, width, LengthUnit::Bytes),
                      textLength);
            return SQL_SUCCESS;
        }
        const SQLLEN value = numberOf(c, field, odbc2(stmt));
        if (number != nullptr)
            *number = value;
        return SQL_SUCCESS;
    });
}

SQLRETURN bindCol(SQLHSTMT handle, SQLUSMALLINT column, SQLSMALLINT cType, SQLPOINTER target,
                  SQLLEN bufferLength, SQLLEN* indicator) noexcept {
    return dispatch<Statement>(handle, [&](Statement& stmt) -> SQLRETURN {
        if (column == 0)
            throw DriverError(sqlstate::kInvalidDescriptorIndex,
                              "Bookmark columns are not supported.");
        if (bufferLength < 0)
            throw DriverError(sqlstate::kInvalidStringOrBufferLength);
        // bindings grows to the highest column bound and never shrinks. For example, binding
        // column 5 first leaves slots 1 to 4 as empty bindings. Columns past the end of the result
        // are not refused here.
        if (stmt.bindings.size() < column)
            stmt.bindings.resize(column);
        ColumnBinding& binding = stmt.bindings[column - 1u];
        // Two null pointers unbind the column, and the C type is not checked in that case.
        if (target == nullptr && indicator == nullptr) {
            binding = ColumnBinding{};
            return SQL_SUCCESS;
        }
        if (!isSupportedCType(cType))
            throw DriverError(sqlstate::kOptionalFeatureNotImplemented,
                              "Binding to C type " + std::to_string(cType) + " is not supported.");
        binding = ColumnBinding{cType, target, bufferLength, indicator};
        return SQL_SUCCESS;
    });
}

SQLRETURN fetch(SQLHSTMT handle) noexcept {
    return dispatch<Statement>(handle, [&](Statement& stmt) -> SQLRETURN {
        return stoppable(stmt, [&] {
            // Fetches forward one rowset of the row array size, with the count and statuses going
            // to the pointers set as attributes.
            return fetchRowset(stmt, {SQL_FETCH_NEXT, 0, stmt.rowArraySize, stmt.rowsFetched,
                                      stmt.rowStatus});
        });
    });
}

SQLRETURN fetchScroll(SQLHSTMT handle, SQLSMALLINT orientation, SQLLEN offset) noexcept {
    return dispatch<Statement>(handle, [&](Statement& stmt) -> SQLRETURN {
        return stoppable(stmt, [&] {
            // orientation and offset are passed to fetchRowset unchecked.
            return fetchRowset(stmt, {orientation, offset, stmt.rowArraySize, stmt.rowsFetched,
                                      stmt.rowStatus});
        });
    });
}

SQLRETURN extendedFetch(SQLHSTMT handle, SQLUSMALLINT orientation, SQLLEN offset,
                        SQLULEN* rowCount, SQLUSMALLINT* rowStatus) noexcept {
    return dispatch<Statement>(handle, [&](Statement& stmt) -> SQLRETURN {
        // ODBC 2's block fetch: its own rowset size, and the count and
        // statuses in its arguments rather than in statement attributes.
        return stoppable(stmt, [&] {
            // The cast maps the unsigned ODBC 2 orientation onto the signed one fetchRowset takes.
            return fetchRowset(stmt, {static_cast<SQLSMALLINT>(orientation), offset,
                                      stmt.rowsetSize, rowCount, rowStatus});
        });
    });
}

SQLRETURN setPos(SQLHSTMT handle, SQLSETPOSIROW row, SQLUSMALLINT operation,
                 SQLUSMALLINT lockType) noexcept {
    return dispatch<Statement>(handle, [&](Statement& stmt) -> SQLRETURN {
        // The operation and lock checks come before the row is looked at, so an unsupported
        // operation fails even with a valid row number.
        if (operation != SQL_POSITION)
            throw DriverError(sqlstate::kOptionalFeatureNotImplemented,
                              "Optional feature not implemented: the data source is read-only.");
        if (lockType != SQL_LOCK_NO_CHANGE)
            throw DriverError(sqlstate::kOptionalFeatureNotImplemented,
                              "Optional feature not implemented: rows are never locked.");
        positionInRowset(stmt, row);
        return SQL_SUCCESS;
    });
}

SQLRETURN getData(SQLHSTMT handle, SQLUSMALLINT column, SQLSMALLINT cType, SQLPOINTER target,
                  SQLLEN bufferLength, SQLLEN* indicator) noexcept {
    return dispatch<Statement>(handle, [&](Statement& stmt) -> SQLRETURN {
        // A closed cursor is a sequence error, while an open cursor with no current row is an
        // invalid cursor state.
        if (!stmt.cursorOpen())
            sequenceError();
        if (!stmt.hasRow)
            throw DriverError(sqlstate::kInvalidCursorState,
                              "Invalid cursor state: no current row.");
        // The cursor is open, so there is a result: its columns are at hand
        // without resultColumn's checks, on this path taken for every value.
        const auto& columns = stmt.result->columns();
        if (column < 1 || column > columns.size())
            resultColumn(stmt, column); // throws its error
        const ResultColumn& c = columns[column - 1u];
        // The null target is checked after the column, so a bad column number reports the index
        // error first.
        if (target == nullptr)
            throw DriverError(sqlstate::kInvalidUseOfNullPointer);
        const std::size_t index = column - 1u;
        // convertValue gets the column's piece state along with the current value and the
        // application's buffer.
        return convertValue(stmt.diag, currentValue(stmt, index), c, cType, pieceFor(stmt, index),
                            target, bufferLength, indicator);
    });
}

SQLRETURN freeStmt(SQLHSTMT handle, SQLUSMALLINT option) noexcept {
    // SQL_DROP is handed to freeHandle before dispatch and the data-pending check, so a statement
    // waiting for parameter data can still be freed.
    if (option == SQL_DROP)
        return freeHandle(SQL_HANDLE_STMT, handle);
    return dispatch<Statement>(handle, [&](Statement& stmt) -> SQLRETURN {
        requireNoDataAwaited(stmt);
        switch (option) {
        case SQL_CLOSE:
            // Unlike SQLCloseCursor, this needs no open cursor.
            closeCursorOf(stmt);
            return SQL_SUCCESS;
        case SQL_UNBIND:
            // Unbinding and resetting parameters leave the result and any open cursor in place.
            stmt.bindings.clear();
            return SQL_SUCCESS;
        case SQL_RESET_PARAMS:
            stmt.parameters.clear();
            return SQL_SUCCESS;
        default:
            throw DriverError(sqlstate::kInvalidAttributeIdentifier, "Option type out of range.");
        }
    });
}

SQLRETURN closeCursor(SQLHSTMT handle) noexcept {
    return dispatch<Statement>(handle, [&](Statement& stmt) -> SQLRETURN {
        // This is the strict form of closing: with no cursor open it fails instead of succeeding.
        if (!stmt.cursorOpen())
            throw DriverError(sqlstate::kInvalidCursorState,
                              "Invalid cursor state: no cursor is open.");
        closeCursorOf(stmt);
        return SQL_SUCCESS;
    });
}

SQLRETURN rowCount(SQLHSTMT handle, SQLLEN* count) noexcept {
    return dispatch<Statement>(handle, [&](Statement& stmt) -> SQLRETURN {
        // Any state but Executed is a sequence error, including a statement that is only prepared.
        if (stmt.state != Statement::State::Executed)
            sequenceError();
        // SELECTs change no rows, and their length is not known in advance.
        if (count != nullptr)
            *count = -1;
        return SQL_SUCCESS;
    });
}

SQLRETURN moreResults(SQLHSTMT handle) noexcept {
    return dispatch<Statement>(handle, [&](Statement& stmt) -> SQLRETURN {
        // Every call closes the cursor and answers SQL_NO_DATA, even when no cursor was open.
        closeCursorOf(stmt);
        return SQL_NO_DATA;
    });
}

SQLRETURN cancel(SQLHSTMT handle) noexcept {
    Statement* running = handleCast<Statement>(handle);
    // An unknown handle gets SQL_INVALID_HANDLE without anything being locked.
    if (running == nullptr)
        return SQL_INVALID_HANDLE;
    // A call under way on the connection holds its lock, and SQLCancel from
    // another thread must not wait for it: it raises the statement's stop
    // flag, which that call watches, and returns at once.
    std::unique_lock<HandleLock> lock(lockOf(*running), std::try_to_lock);
    if (!lock.owns_lock()) {
        // The raised flag is the only effect here. The running call sees it and stops, and
        // stoppable then releases its cursor.
        running->stop.raise();
        return SQL_SUCCESS;
    }
    // Nothing runs: there is nothing to stop but an execution waiting for
    // its parameter data.
    return runChecked(*running, [](Statement& stmt) -> SQLRETURN {
        if (stmt.awaitingData)
            abandonDataAtExecution(stmt);
        return SQL_SUCCESS;
    });
}

SQLRETURN numParams(SQLHSTMT handle, SQLSMALLINT* count) noexcept {
    return dispatch<Statement>(handle, [&](Statement& stmt) -> SQLRETURN {
        // The count comes from the prepared result, not from how many parameters are bound.
        if (stmt.state == Statement::State::Allocated || !stmt.result)
            sequenceError();
        if (count != nullptr)
            *count = static_cast<SQLSMALLINT>(stmt.result->parameterCount());
        return SQL_SUCCESS;
    });
}

SQLRETURN bindParameter(SQLHSTMT handle, SQLUSMALLINT number, SQLSMALLINT ioType,
                        SQLSMALLINT cType, SQLSMALLINT sqlType, SQLULEN columnSize,
                        SQLSMALLINT decimalDigits, SQLPOINTER value, SQLLEN bufferLength,
                        SQLLEN* indicator) noexcept {
    return dispatch<Statement>(handle, [&](Statement& stmt) -> SQLRETURN {
        requireNoDataAwaited(stmt);
        if (number < 1)
            throw DriverError(sqlstate::kInvalidDescriptorIndex,
                              "Invalid descriptor index: parameters are numbered from 1.");
        if (ioType != SQL_PARAM_INPUT)
            throw DriverError(sqlstate::kOptionalFeatureNotImplemented,
                              "Only input parameters are supported: the driver is read-only.");
        if (!isSupportedCType(cType))
            throw DriverError(sqlstate::kInvalidApplicationBufferType,
                              "Invalid application buffer type " + std::to_string(cType) +
                                  " for parameter " + std::to_string(number) + ".");
        // Both pointers may not be null at once, but either one alone is accepted.
        if (value == nullptr && indicator == nullptr)
            throw DriverError(sqlstate::kInvalidUseOfNullPointer,
                              "Invalid use of null pointer: parameter " + std::to_string(number) +
                                  " has neither a value nor an indicator.");
        // parameters grows to the highest number bound, so unbound gaps keep default entries.
        if (stmt.parameters.size() < number)
            stmt.parameters.resize(number);
        stmt.parameters[number - 1u] = ParameterBinding{
            true, cType, sqlType, columnSize, decimalDigits, value, bufferLength, indicator};
        return SQL_SUCCESS;
    });
}

SQLRETURN describeParam(SQLHSTMT handle, SQLUSMALLINT number, SQLSMALLINT* sqlType,
                        SQLULEN* size, SQLSMALLINT* decimalDigits,
                        SQLSMALLINT* nullable) noexcept {
    return dispatch<Statement>(handle, [&](Statement& stmt) -> SQLRETURN {
        if (stmt.state == Statement::State::Allocated || !stmt.result)
            sequenceError();
        // Numbers are checked against the result's parameter count, not the bindings, so a
        // parameter can be described before it is bound.
        if (number < 1 || number > stmt.result->parameterCount())
            throw DriverError(sqlstate::kInvalidDescriptorIndex,
                              "Invalid descriptor index: the statement has " +
                                  std::to_string(stmt.result->parameterCount()) + " parameters.");
        const ColumnType type = stmt.result->parameterType(number - 1u);
        if (sqlType != nullptr)
            *sqlType = presentedSqlType(type.row->sqlType, odbc2(stmt));
        if (size != nullptr)
            *size = type.columnSize;
        if (decimalDigits != nullptr)
            *decimalDigits = type.decimalDigits;
        // Every parameter is reported as nullable, whatever its type.
        if (nullable != nullptr)
            *nullable = SQL_NULLABLE;
        return SQL_SUCCESS;
    });
}

SQLRETURN tables(SQLHSTMT handle, const TextArg& catalog, const TextArg& schema,
                 const TextArg& table, const TextArg& tableType) noexcept {
    return dispatch<Statement>(handle, [&](Statement& stmt) -> SQLRETURN {
        requireNoCursor(stmt);
        // Every argument is optional here, and null ones are passed along as optionalText gives
        // them.
        const CatalogArgs args{optionalText(catalog), optionalText(schema), optionalText(table),
                               optionalText(tableType)};
        runCatalog(stmt, listTables(databaseOf(stmt), args));
        return SQL_SUCCESS;
    });
}

SQLRETURN columns(SQLHSTMT handle, const TextArg& catalog, const TextArg& schema,
                  const TextArg& table, const TextArg& column) noexcept {
    return dispatch<Statement>(handle, [&](Statement& stmt) -> SQLRETURN {
        requireNoCursor(stmt);
        const CatalogArgs args{optionalText(catalog), optionalText(schema), optionalText(table),
                               optionalText(column)};
        runCatalog(stmt, listColumns(databaseOf(stmt), args, odbc2(stmt)));
        return SQL_SUCCESS;
    });
}

SQLRETURN primaryKeys(SQLHSTMT handle, const TextArg&, const TextArg&,
                      const TextArg& table) noexcept {
    return dispatch<Statement>(handle, [&](Statement& stmt) -> SQLRETURN {
        requireNoCursor(stmt);
        // Catalog and schema are ignored, and a null table name fails in requiredText.
        runCatalog(stmt, listPrimaryKeys(databaseOf(stmt), requiredText(table)));
        return SQL_SUCCESS;
    });
}

SQLRETURN statistics(SQLHSTMT handle, const TextArg&, const TextArg&, const TextArg& table,
                     SQLUSMALLINT unique, SQLUSMALLINT) noexcept {
    return dispatch<Statement>(handle, [&](Statement& stmt) -> SQLRETURN {
        requireNoCursor(stmt);
        // Only the two values ODBC defines are accepted, and the last argument is ignored.
        if (unique != SQL_INDEX_UNIQUE && unique != SQL_INDEX_ALL)
            throw DriverError(sqlstate::kInvalidAttributeValue, "Uniqueness option type out of range.");
        runCatalog(stmt, listStatistics(databaseOf(stmt), requiredText(table),
                                        unique == SQL_INDEX_UNIQUE));
        return SQL_SUCCESS;
    });
}

SQLRETURN specialColumns(SQLHSTMT handle, SQLUSMALLINT identifierType, const TextArg&,
                         const TextArg&, const TextArg& table, SQLUSMALLINT,
                         SQLUSMALLINT nullable) noexcept {
    return dispatch<Statement>(handle, [&](Statement& stmt) -> SQLRETURN {
        requireNoCursor(stmt);
        // The scope argument is ignored, and the flag passed on is true only for SQL_NO_NULLS.
        runCatalog(stmt, listSpecialColumns(databaseOf(stmt), requiredText(table),
                                            static_cast<short>(identifierType),
                                            nullable == SQL_NO_NULLS, odbc2(stmt)));
        return SQL_SUCCESS;
    });
}

SQLRETURN foreignKeys(SQLHSTMT handle, const TextArg&, const TextArg&, const TextArg& primaryTable,
                      const TextArg&, const TextArg&, const TextArg& foreignTable) noexcept {
    return dispatch<Statement>(handle, [&](Statement& stmt) -> SQLRETURN {
        requireNoCursor(stmt);
        // Either table may be null, but not both at once.
        if (primaryTable.text == nullptr && foreignTable.text == nullptr)
            throw DriverError(sqlstate::kInvalidUseOfNullPointer);
        runCatalog(stmt, listForeignKeys(databaseOf(stmt), optionalText(primaryTable),
                                         optionalText(foreignTable)));
        return SQL_SUCCESS;
    });
}

SQLRETURN getTypeInfo(SQLHSTMT handle, SQLSMALLINT dataType) noexcept {
    return dispatch<Statement>(handle, [&](Statement& stmt) -> SQLRETURN {
        requireNoCursor(stmt);
        // No connection check happens here, because listTypes is not given the database.
        runCatalog(stmt, listTypes(dataType, odbc2(stmt)));
        return SQL_SUCCESS;
    });
}

} // namespace kelvara::driver::odbc
