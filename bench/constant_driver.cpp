// A driver that serves the same row over and over through the calls the
// program makes (connect, prepare, execute, describe, fetch, get data). Its
// read loop costs what the driver manager and the calls themselves cost: the
// floor under any driver's read loop.
//
// Connection string: ROWS=<count>;VALUES=<hex>,<hex>,... with one hex-coded
// text per column (the bench copies the first row of a real table). A
// connection string without them (the program's own, which names a database
// file) takes them from KELVARA_CONSTANT_ROWS and KELVARA_CONSTANT_VALUES, so
// that the program can run on this driver registered under the Access
// driver's name.
#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Env {
    int tag = 1;
};
struct Conn {
    int tag = 2;
    long long rows = 0;
    std::vector<std::string> values;
};
struct Stmt {
    int tag = 3;
    Conn* conn = nullptr;
    long long position = 0;
    std::vector<std::size_t> offsets; // how much of each value SQLGetData gave
};

std::string fromHex(const std::string& hex) {
    std::string out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

std::string attribute(const std::string& text, const std::string& key) {
    const std::string wanted = key + "=";
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find(';', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string part = text.substr(start, end - start);
        if (part.compare(0, wanted.size(), wanted) == 0)
            return part.substr(wanted.size());
        start = end + 1;
    }
    return {};
}

// A key of the connection string, or else of the environment.
std::string setting(const std::string& text, const std::string& key) {
    std::string value = attribute(text, key);
    if (value.empty()) {
        const char* fromEnvironment = std::getenv(("KELVARA_CONSTANT_" + key).c_str());
        value = fromEnvironment != nullptr ? fromEnvironment : "";
    }
    return value;
}

void parseValues(Conn& conn, const std::string& list) {
    std::size_t start = 0;
    while (start <= list.size() && !list.empty()) {
        std::size_t end = list.find(',', start);
        if (end == std::string::npos)
            end = list.size();
        conn.values.push_back(fromHex(list.substr(start, end - start)));
        start = end + 1;
    }
}

} // namespace

extern "C" {

SQLRETURN SQL_API SQLAllocHandle(SQLSMALLINT type, SQLHANDLE input, SQLHANDLE* output) {
    switch (type) {
    case SQL_HANDLE_ENV:
        *output = new Env;
        return SQL_SUCCESS;
    case SQL_HANDLE_DBC:
        *output = new Conn;
        return SQL_SUCCESS;
    case SQL_HANDLE_STMT: {
        auto* stmt = new Stmt;
        stmt->conn = static_cast<Conn*>(input);
        *output = stmt;
        return SQL_SUCCESS;
    }
    default:
        return SQL_ERROR;
    }
}

SQLRETURN SQL_API SQLFreeHandle(SQLSMALLINT type, SQLHANDLE handle) {
    if (type == SQL_HANDLE_ENV)
        delete static_cast<Env*>(handle);
    else if (type == SQL_HANDLE_DBC)
        delete static_cast<Conn*>(handle);
    else if (type == SQL_HANDLE_STMT)
        delete static_cast<Stmt*>(handle);
    return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLSetEnvAttr(SQLHENV, SQLINTEGER, SQLPOINTER, SQLINTEGER) {
    return SQL_SUCCESS;
}
SQLRETURN SQL_API SQLSetConnectAttr(SQLHDBC, SQLINTEGER, SQLPOINTER, SQLINTEGER) {
    return SQL_SUCCESS;
}
SQLRETURN SQL_API SQLSetStmtAttr(SQLHSTMT, SQLINTEGER, SQLPOINTER, SQLINTEGER) {
    return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLDriverConnect(SQLHDBC handle, SQLHWND, SQLCHAR* in, SQLSMALLINT inLength,
                                   SQLCHAR* out, SQLSMALLINT outMax, SQLSMALLINT* outLength,
                                   SQLUSMALLINT) {
    auto* conn = static_cast<Conn*>(handle);
    const std::string text = inLength == SQL_NTS
                                 ? std::string(reinterpret_cast<char*>(in))
                                 : std::string(reinterpret_cast<char*>(in), static_cast<std::size_t>(inLength));
    conn->rows = std::atoll(setting(text, "ROWS").c_str());
    parseValues(*conn, setting(text, "VALUES"));
    if (out && outMax > 0) {
        const auto n = std::min<std::size_t>(text.size(), static_cast<std::size_t>(outMax - 1));
        std::memcpy(out, text.data(), n);
        out[n] = 0;
    }
    if (outLength)
        *outLength = static_cast<SQLSMALLINT>(text.size());
    return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLDisconnect(SQLHDBC) {
    return SQL_SUCCESS;
}

// Level 1 conformance, a read-only source quoting with ", and zero for
// every other question: what the program's database layer asks.
SQLRETURN SQL_API SQLGetInfo(SQLHDBC, SQLUSMALLINT type, SQLPOINTER value, SQLSMALLINT max,
                             SQLSMALLINT* length) {
    const char* text = type == SQL_DATA_SOURCE_READ_ONLY     ? "Y"
                       : type == SQL_IDENTIFIER_QUOTE_CHAR ? "\""
                                                           : nullptr;
    if (text) {
        if (value && max > 1)
            std::snprintf(static_cast<char*>(value), static_cast<std::size_t>(max), "%s", text);
        if (length)
            *length = 1;
        return SQL_SUCCESS;
    }
    if (value && max >= 4)
        std::memset(value, 0, 4);
    if (value && type == SQL_ODBC_API_CONFORMANCE)
        *static_cast<SQLUSMALLINT*>(value) = SQL_OAC_LEVEL1;
    if (length)
        *length = 0;
    return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLPrepare(SQLHSTMT handle, SQLCHAR*, SQLINTEGER) {
    static_cast<Stmt*>(handle)->position = 0;
    return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLExecute(SQLHSTMT handle) {
    static_cast<Stmt*>(handle)->position = 0;
    return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLExecDirect(SQLHSTMT handle, SQLCHAR*, SQLINTEGER) {
    static_cast<Stmt*>(handle)->position = 0;
    return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLNumResultCols(SQLHSTMT handle, SQLSMALLINT* count) {
    *count = static_cast<SQLSMALLINT>(static_cast<Stmt*>(handle)->conn->values.size());
    return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLDescribeCol(SQLHSTMT handle, SQLUSMALLINT column, SQLCHAR* name,
                                 SQLSMALLINT max, SQLSMALLINT* nameLength, SQLSMALLINT* type,
                                 SQLULEN* size, SQLSMALLINT* digits, SQLSMALLINT* nullable) {
    const std::string& value = static_cast<Stmt*>(handle)->conn->values.at(column - 1);
    const std::string label = "C" + std::to_string(column);
    if (name && max > 0)
        std::snprintf(reinterpret_cast<char*>(name), static_cast<std::size_t>(max), "%s",
                      label.c_str());
    if (nameLength)
        *nameLength = static_cast<SQLSMALLINT>(label.size());
    if (type)
        *type = SQL_VARCHAR;
    if (size)
        *size = std::max<SQLULEN>(value.size(), 1);
    if (digits)
        *digits = 0;
    if (nullable)
        *nullable = SQL_NULLABLE;
    return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLFetch(SQLHSTMT handle) {
    auto* stmt = static_cast<Stmt*>(handle);
    if (stmt->position >= stmt->conn->rows)
        return SQL_NO_DATA;
    ++stmt->position;
    stmt->offsets.assign(stmt->conn->values.size(), 0);
    return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLGetData(SQLHSTMT handle, SQLUSMALLINT column, SQLSMALLINT, SQLPOINTER target,
                             SQLLEN max, SQLLEN* indicator) {
    auto* stmt = static_cast<Stmt*>(handle);
    const std::string& value = stmt->conn->values.at(column - 1);
    std::size_t& offset = stmt->offsets[column - 1];
    if (offset > 0 && offset >= value.size())
        return SQL_NO_DATA;
    const std::size_t left = value.size() - offset;
    const std::size_t room = max > 0 ? static_cast<std::size_t>(max) - 1 : 0;
    const std::size_t n = std::min(left, room);
    if (max > 0) {
        std::memcpy(target, value.data() + offset, n);
        static_cast<char*>(target)[n] = 0;
    }
    if (indicator)
        *indicator = static_cast<SQLLEN>(left);
    offset += n;
    if (n < left)
        return SQL_SUCCESS_WITH_INFO;
    offset = value.size() + 1;
    return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLFreeStmt(SQLHSTMT handle, SQLUSMALLINT) {
    static_cast<Stmt*>(handle)->position = 0;
    return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLCloseCursor(SQLHSTMT) {
    return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLGetDiagRec(SQLSMALLINT, SQLHANDLE, SQLSMALLINT, SQLCHAR*, SQLINTEGER*,
                                SQLCHAR*, SQLSMALLINT, SQLSMALLINT*) {
    return SQL_NO_DATA;
}

} // extern "C"
