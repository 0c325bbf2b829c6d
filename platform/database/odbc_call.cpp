#include "platform/database/odbc_call.hpp"

namespace kelvara::database {

void throwDatabaseError(SQLRETURN rc, const HandleSet& handles) {
    if (rc == SQL_ERROR) {
        throw CDBException(rc, takeDiagnostics(handles));
    }
    throw CDBException(rc, {});
}

void throwLayerError(SQLRETURN rc) { throw CDBException(rc, {}); }

} // namespace kelvara::database
