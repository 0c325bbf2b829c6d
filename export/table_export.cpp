#include "export/table_export.hpp"

#include "export/connection_text.hpp"
#include "export/csv_row.hpp"
#include "platform/database/database.hpp"
#include "platform/database/db_exception.hpp"
#include "platform/database/recordset.hpp"

#include <sql.h>

namespace kelvara::exporting {
namespace {

constexpr char kStatementStart[] = "select * from ";

// A NUL byte ends a text for the system and for the driver manager, so a field
// holding one would be used only up to it: another file or table than the one
// the user sees. Such a field is refused with a message that names it.
void RefuseNulByte(const std::string& value, const char* message) {
    if (value.find('\0') != std::string::npos) {
        throw database::CDBException(SQL_ERROR, {{.sqlState = "HY000", .message = message}});
    }
}

void RefuseNulBytes(const ExportRequest& request) {
    RefuseNulByte(request.databasePath,
                  "The database path holds a NUL character, so it names no file.");
    RefuseNulByte(request.tableName, "The table name holds a NUL character, so it names no table.");
    RefuseNulByte(request.userName, "The user name holds a NUL character, which no user name has.");
    RefuseNulByte(request.password, "The password holds a NUL character, which no password has.");
}

// Reads the result forward; each row line reaches the sink before the next
// fetch, so a row reported read is never lost or half-written.
bool HandOnRows(database::CRecordset& rows, const RowSink& appendRow) {
    const short columns = rows.GetODBCFieldCount();
    std::string rowLine;
    std::string value;
    while (!rows.IsEOF()) {
        rowLine.clear();
        for (short i = 0; i < columns; ++i) {
            rows.GetFieldValue(i, value);
            csv::AppendColumn(rowLine, value, i == 0);
        }
        csv::EndRow(rowLine);
        if (!appendRow(rowLine)) {
            return false;
        }
        rows.MoveNext();
    }
    return true;
}

} // namespace

ExportOutcome ExportTable(const ExportRequest& request, const RowSink& appendRow) {
    RefuseNulBytes(request);
    database::CDatabase connection;
    // Driver prompts would need a native window of the driver manager's
    // platform; none is passed, so the driver works from the text alone.
    if (!connection.OpenEx(
            buildConnectionText(request.databasePath, request.userName, request.password))) {
        return ExportOutcome::NotConnected;
    }
    bool completed = false;
    {
        database::CRecordset rows(&connection);
        rows.Open(kStatementStart + request.tableName);
        completed = HandOnRows(rows, appendRow);
        rows.Close();
    }
    connection.Close();
    return completed ? ExportOutcome::Completed : ExportOutcome::StoppedByOutput;
}

} // namespace kelvara::exporting
