// Connections: opening a database file by connection string or DSN, closing,
// and connection attributes.
#include "driver/odbc/api.hpp"
#include "driver/core/crypto.hpp"
#include "driver/odbc/connection_string.hpp"
#include "driver/odbc/dispatch.hpp"
#include "driver/odbc/input_text.hpp"
#include "driver/odbc/output.hpp"

#include <initializer_list>
#include <odbcinst.h>
#include <string>
#include <string_view>

namespace kelvara::driver::odbc {

Connection::~Connection() = default;

namespace {

// A value from the data source's section of odbc.ini, or empty.
std::string profileValue(const std::string& dsn, const char* key) {
    char buffer[4096] = {};
    const int n =
        SQLGetPrivateProfileString(dsn.c_str(), key, "", buffer, sizeof buffer, "odbc.ini");
    return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
}

// The database file's keyword, and the synonym that other Access drivers on
// Linux accept and connection strings copied from them use.
const std::initializer_list<std::string_view> kDatabaseKeywords = {"DBQ", "DATABASE"};

// The data source's database file: DBQ, or else DATABASE.
std::string profileDatabasePath(const std::string& dsn) {
    for (const std::string_view keyword : kDatabaseKeywords) {
        std::string path = profileValue(dsn, std::string(keyword).c_str());
        if (!path.empty())
            return path;
    }
    return std::string();
}

// MemoryLimit= and SpillLimit=: whole megabytes, at least 1.
SQLULEN parseMegabytes(const char* key, const std::string& text) {
    std::size_t used = 0;
    unsigned long long megabytes = 0;
    try {
        megabytes = std::stoull(text, &used);
    } catch (const std::exception&) {
        used = 0;
    }
    if (used != text.size() || megabytes == 0 || text.front() == '-')
        throw DriverError(sqlstate::kInvalidAttributeValue,
                          std::string(key) +
                              " must be a whole number of megabytes, at least 1, not '" +
                              text + "'");
    return static_cast<SQLULEN>(megabytes);
}

// The engine version SQL_DBMS_VER reports for a file's version code.
std::string engineVersion(std::uint8_t versionCode) {
    switch (versionCode) {
    case 0:
        return "03.50.0000";
    case 1:
        return "04.00.0000";
    case 2:
        return "12.00.0000";
    case 3:
        return "14.00.0000";
    default:
        return "16.00.0000";
    }
}

void openFile(Connection& dbc, const std::string& path, const std::string& password) {
    if (path.empty())
        throw DriverError(
            sqlstate::kUnableToConnect,
            "No database file given: the connection needs DBQ=<path of the .mdb or .accdb file> "
            "(or Database=<path>).");
    dbc.database = Database::open(path, password);
    dbc.fileVersion = engineVersion(dbc.database->versionCode());
}

// Wipes a string that may hold a password when its scope ends, however it ends.
struct WipeOnExit {
    std::string& text;
    explicit WipeOnExit(std::string& wiped) : text(wiped) {}
    WipeOnExit(const WipeOnExit&) = delete;
    WipeOnExit& operator=(const WipeOnExit&) = delete;
    ~WipeOnExit() { detail::wipeString(text); }
};

bool isBlankDsn(const std::string& dsn) {
    return dsn.empty() || dsn == "''" || dsn == "\"\"";
}

// What a connection string asks for, with a data source filling in what
// the text leaves out.
struct ConnectionRequest {
    std::string dsn; // empty when connecting DSN-less
    std::string driver;
    std::string path;
    std::string user;
    std::string password;
    std::string memoryLimit;
    std::string spillLimit;

    ConnectionRequest() = default;
    ConnectionRequest(const ConnectionRequest&) = default;
    ConnectionRequest& operator=(const ConnectionRequest&) = default;
    ~ConnectionRequest() { detail::wipeString(password); }
};

ConnectionRequest requestOf(const ConnectionString& attributes) {
    ConnectionRequest request;
    // DRIVER and DSN: the first one given decides; a DSN fills in what the
    // text leaves out.
    if (!attributes.driverWins())
        request.dsn = attributes.get("DSN").value_or("");
    if (isBlankDsn(request.dsn))
        request.dsn.clear();
    const std::string& dsn = request.dsn;
    auto pick = [&](const char* key) {
        if (auto v = attributes.get(key))
            return *v;
        return dsn.empty() ? std::string() : profileValue(dsn, key);
    };
    if (auto v = attributes.getAny(kDatabaseKeywords))
        request.path = *v;
    else if (!dsn.empty())
        request.path = profileDatabasePath(dsn);
    request.driver = attributes.get("DRIVER").value_or("MICROSOFT ACCESS DRIVER (*.mdb)");
    request.memoryLimit = pick("MemoryLimit");
    request.spillLimit = pick("SpillLimit");
    request.user = pick("UID");
    request.password = pick("PWD");
    return request;
}

// Opens the file `request` names and returns the completed connection string.
std::string connectTo(Connection& dbc, const ConnectionRequest& request) {
    if (!request.memoryLimit.empty())
        dbc.memoryLimitMb = parseMegabytes("MemoryLimit", request.memoryLimit);
    if (!request.spillLimit.empty())
        dbc.spillLimitMb = parseMegabytes("SpillLimit", request.spillLimit);
    // No window is ever shown: whatever the completion mode, the text (or
    // the DSN) must name the file.
    openFile(dbc, request.path, request.password);
    dbc.dataSourceName = request.dsn;
    dbc.userName = request.user;

    std::string completed;
    if (request.dsn.empty())
        ConnectionString::append(completed, "DRIVER", request.driver);
    else
        ConnectionString::append(completed, "DSN", request.dsn);
    ConnectionString::append(completed, "DBQ", request.path);
    if (!request.user.empty())
        ConnectionString::append(completed, "UID", request.user);
    if (!request.password.empty())
        ConnectionString::append(completed, "PWD", request.password);
    if (!request.memoryLimit.empty())
        ConnectionString::append(completed, "MemoryLimit", request.memoryLimit);
    if (!request.spillLimit.empty())
        ConnectionString::append(completed, "SpillLimit", request.spillLimit);
    return completed;
}

// The request a connection string makes; the text is wiped once parsed.
ConnectionRequest requestOfText(const TextArg& in) {
    std::string text = inputText(in);
    const WipeOnExit wipeText{text};
    return requestOf(ConnectionString::parse(text));
}

// Opens the file and hands back the completed connection string, which
// holds the password, wiped once written.
void connectAndComplete(Connection& dbc, const ConnectionRequest& request, const TextBuffer& out,
                        SQLSMALLINT* outLength) {
    std::string completed = connectTo(dbc, request);
    const WipeOnExit wipeCompleted{completed};
    putString(dbc.diag, completed, out, outLength);
}

} // namespace

SQLRETURN connect(SQLHDBC handle, const TextArg& dsnText, const TextArg& userText,
                  const TextArg& passwordText) noexcept {
    return dispatch<Connection>(handle, [&](Connection& dbc) -> SQLRETURN {
        if (dbc.connected())
            throw DriverError(sqlstate::kConnectionInUse);
        const std::string dsn = inputText(dsnText);
        std::string user = inputText(userText);
        std::string password = inputText(passwordText);
        const WipeOnExit wipePassword{password};
        if (user.empty())
            user = profileValue(dsn, "UID");
        if (password.empty())
            password = profileValue(dsn, "PWD");
        const std::string path = profileDatabasePath(dsn);
        if (path.empty())
            throw DriverError(sqlstate::kUnableToConnect,
                              "The data source '" + dsn +
                                  "' names no database file (DBQ or Database).");
        openFile(dbc, path, password);
        dbc.dataSourceName = dsn;
        dbc.userName = user;
        return SQL_SUCCESS;
    });
}

SQLRETURN driverConnect(SQLHDBC handle, SQLHWND, const TextArg& in, const TextBuffer& out,
                        SQLSMALLINT* outLength, SQLUSMALLINT completion) noexcept {
    return dispatch<Connection>(handle, [&](Connection& dbc) -> SQLRETURN {
        if (dbc.connected())
            throw DriverError(sqlstate::kConnectionInUse);
        if (completion != SQL_DRIVER_NOPROMPT && completion != SQL_DRIVER_COMPLETE &&
            completion != SQL_DRIVER_PROMPT && completion != SQL_DRIVER_COMPLETE_REQUIRED)
            throw DriverError(sqlstate::kInvalidDriverCompletion);
        if (in.text == nullptr)
            throw DriverError(sqlstate::kInvalidUseOfNullPointer);
        connectAndComplete(dbc, requestOfText(in), out, outLength);
        return SQL_SUCCESS;
    });
}

SQLRETURN browseConnect(SQLHDBC handle, const TextArg& in, const TextBuffer& out,
                        SQLSMALLINT* outLength) noexcept {
    return dispatch<Connection>(handle, [&](Connection& dbc) -> SQLRETURN {
        if (dbc.connected())
            throw DriverError(sqlstate::kConnectionInUse);
        if (in.text == nullptr)
            throw DriverError(sqlstate::kInvalidUseOfNullPointer);
        const ConnectionRequest request = requestOfText(in);
        if (request.path.empty()) {
            // One round: the file is all the driver needs; a user name and
            // a password only for a file protected by them.
            putString(dbc.diag, "DBQ:Database file=?;*UID:Login name=?;*PWD:Password=?", out,
                      outLength);
            return SQL_NEED_DATA;
        }
        connectAndComplete(dbc, request, out, outLength);
        return SQL_SUCCESS;
    });
}

SQLRETURN disconnect(SQLHDBC handle) noexcept {
    return dispatch<Connection>(handle, [&](Connection& dbc) -> SQLRETURN {
        if (!dbc.connected())
            throw DriverError(sqlstate::kConnectionNotOpen);
        // Statements still allocated are freed with the connection, as ODBC
        // allows.
        dbc.statements.clear();
        dbc.database.reset();
        dbc.dataSourceName.clear();
        dbc.userName.clear();
        return SQL_SUCCESS;
    });
}

SQLRETURN setConnectAttr(SQLHDBC handle, SQLINTEGER attribute, SQLPOINTER value,
                         SQLINTEGER) noexcept {
    return dispatch<Connection>(handle, [&](Connection& dbc) -> SQLRETURN {
        const auto number = static_cast<SQLULEN>(reinterpret_cast<std::uintptr_t>(value));
        switch (attribute) {
        case SQL_ATTR_LOGIN_TIMEOUT:
            // Opening a local file never waits on a server; the time-out is
            // kept so that it reads back.
            dbc.loginTimeout = static_cast<SQLUINTEGER>(number);
            return SQL_SUCCESS;
        case SQL_ATTR_CONNECTION_TIMEOUT:
            dbc.connectionTimeout = static_cast<SQLUINTEGER>(number);
            return SQL_SUCCESS;
        case SQL_ATTR_ACCESS_MODE:
            if (number != SQL_MODE_READ_ONLY && number != SQL_MODE_READ_WRITE)
                throw DriverError(sqlstate::kInvalidAttributeValue);
            // The file is opened read-only either way; read-write only means
            // that writing statements are refused one by one.
            dbc.accessMode = static_cast<SQLUINTEGER>(number);
            return SQL_SUCCESS;
        case SQL_ATTR_AUTOCOMMIT:
            // Clients such as pyodbc turn auto-commit off by default. Every
            // statement only reads, so a transaction has nothing to commit
            // or roll back: the setting is kept and SQLEndTran succeeds.
            if (number != SQL_AUTOCOMMIT_ON && number != SQL_AUTOCOMMIT_OFF)
                throw DriverError(sqlstate::kInvalidAttributeValue,
                                  "Invalid attribute value for SQL_ATTR_AUTOCOMMIT.");
            dbc.autocommit = static_cast<SQLUINTEGER>(number);
            return SQL_SUCCESS;
        case SQL_ATTR_QUIET_MODE:
            dbc.quietMode = static_cast<SQLUINTEGER>(number);
            return SQL_SUCCESS;
        case SQL_ATTR_METADATA_ID:
            dbc.metadataId = static_cast<SQLUINTEGER>(number);
            return SQL_SUCCESS;
        case SQL_ATTR_ASYNC_ENABLE:
            if (number != SQL_ASYNC_ENABLE_OFF)
                throw DriverError(sqlstate::kOptionalFeatureNotImplemented,
                                  "Asynchronous execution is not supported.");
            return SQL_SUCCESS;
        case SQL_ATTR_QUERY_TIMEOUT:
            // ODBC 2 applications may set statement options on the connection.
            dbc.queryTimeoutDefault = number;
            return SQL_SUCCESS;
        case kAttrMemoryLimit:
            if (number == 0)
                throw DriverError(sqlstate::kInvalidAttributeValue,
                                  "The memory limit is at least 1 megabyte.");
            dbc.memoryLimitMb = number;
            return SQL_SUCCESS;
        case SQL_ATTR_TXN_ISOLATION:
        case SQL_ATTR_PACKET_SIZE:
        case SQL_ATTR_CURRENT_CATALOG:
        case SQL_ATTR_TRANSLATE_LIB:
        case SQL_ATTR_TRANSLATE_OPTION:
            throw DriverError(sqlstate::kOptionalFeatureNotImplemented);
        default:
            throw DriverError(sqlstate::kInvalidAttributeIdentifier);
        }
    });
}

SQLRETURN getConnectAttr(SQLHDBC handle, SQLINTEGER attribute, SQLPOINTER value,
                         SQLINTEGER bufferLength, SQLINTEGER* stringLength, Width width) noexcept {
    return dispatch<Connection>(handle, [&](Connection& dbc) -> SQLRETURN {
        switch (attribute) {
        case SQL_ATTR_LOGIN_TIMEOUT:
            putFixed<SQLUINTEGER>(dbc.loginTimeout, value, stringLength);
            return SQL_SUCCESS;
        case SQL_ATTR_CONNECTION_TIMEOUT:
            putFixed<SQLUINTEGER>(dbc.connectionTimeout, value, stringLength);
            return SQL_SUCCESS;
        case SQL_ATTR_ACCESS_MODE:
            putFixed<SQLUINTEGER>(dbc.accessMode, value, stringLength);
            return SQL_SUCCESS;
        case SQL_ATTR_AUTOCOMMIT:
            putFixed<SQLUINTEGER>(dbc.autocommit, value, stringLength);
            return SQL_SUCCESS;
        case SQL_ATTR_QUIET_MODE:
            putFixed<SQLULEN>(dbc.quietMode, value, stringLength);
            return SQL_SUCCESS;
        case SQL_ATTR_METADATA_ID:
            putFixed<SQLUINTEGER>(dbc.metadataId, value, stringLength);
            return SQL_SUCCESS;
        case SQL_ATTR_ASYNC_ENABLE:
            putFixed<SQLULEN>(SQL_ASYNC_ENABLE_OFF, value, stringLength);
            return SQL_SUCCESS;
        case kAttrMemoryLimit:
            putFixed<SQLULEN>(dbc.memoryLimitMb, value, stringLength);
            return SQL_SUCCESS;
        case SQL_ATTR_TXN_ISOLATION:
            putFixed<SQLUINTEGER>(0, value, stringLength);
            return SQL_SUCCESS;
        case SQL_ATTR_AUTO_IPD:
            putFixed<SQLUINTEGER>(SQL_FALSE, value, stringLength);
            return SQL_SUCCESS;
        case SQL_ATTR_CONNECTION_DEAD:
            putFixed<SQLUINTEGER>(dbc.connected() ? SQL_CD_FALSE : SQL_CD_TRUE, value,
                                  stringLength);
            return SQL_SUCCESS;
        case SQL_ATTR_CURRENT_CATALOG:
            if (!dbc.connected())
                throw DriverError(sqlstate::kConnectionNotOpen);
            putString(dbc.diag, dbc.database->path(),
                      textBuffer(value, bufferLength, width, LengthUnit::Bytes), stringLength);
            return SQL_SUCCESS;
        default:
            throw DriverError(sqlstate::kInvalidAttributeIdentifier);
        }
    });
}

SQLRETURN nativeSql(SQLHDBC handle, const TextArg& in, const TextBuffer& out,
                    SQLINTEGER* outLength) noexcept {
    return dispatch<Connection>(handle, [&](Connection& dbc) -> SQLRETURN {
        if (in.text == nullptr)
            throw DriverError(sqlstate::kInvalidUseOfNullPointer);
        // The driver runs statements as written: there are no escape
        // sequences it rewrites.
        putString(dbc.diag, inputText(in), out, outLength);
        return SQL_SUCCESS;
    });
}

SQLRETURN endTran(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT completion) noexcept {
    auto body = [&](auto&) -> SQLRETURN {
        if (completion != SQL_COMMIT && completion != SQL_ROLLBACK)
            throw DriverError(sqlstate::kInvalidTransactionOperation);
        // Every statement only reads: there is never a change to commit or
        // roll back, whether auto-commit is on or off.
        return SQL_SUCCESS;
    };
    if (type == SQL_HANDLE_ENV)
        return dispatch<Environment>(handle, body);
    if (type == SQL_HANDLE_DBC)
        return dispatch<Connection>(handle, body);
    return SQL_INVALID_HANDLE;
}

} // namespace kelvara::driver::odbc
