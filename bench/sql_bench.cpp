// The query engine at scale: runs each statement through unixODBC and our
// driver, and the same query in SQLite over the same rows with the same
// indexes, in one process and one run, and prints both times, their ratio
// and our peak memory for the statement. In the same run it times the
// program's read loop through a driver that serves constant values (the
// floor the driver manager sets), through ours, and mdb-export.
//
// The SQLite copy is loaded once, through our driver, into the build folder
// and reused by later runs.
//
// usage: kelvara_sql_bench [--read-loop] [fixtures folder [label prefix]]
// (--read-loop: the read loop against its floor alone; with a label prefix,
// only the statements whose label starts with it run)
#include "bench_clock.hpp"
#include "platform/database/database.hpp"
#include "platform/database/db_exception.hpp"
#include "platform/database/recordset.hpp"

#include <sql.h>
#include <sqlext.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using kelvara::bench::Clock;
using kelvara::bench::secondsSince;
using kelvara::bench::cpuSeconds;
using kelvara::bench::timeMdbExport;
using kelvara::bench::hexText;

namespace {

// The kernel's high-water mark of this process's resident memory, which
// resetPeakRss() brings back down to the current size.
long peakRssKiB() {
    // Scans /proc/self/status for the line starting "VmHWM:" and parses the number after those six
    // characters; atol skips the blanks and stops at the unit, so "VmHWM:    51234 kB" gives
    // 51234. If no such line is found, or the file cannot be read, the result is 0.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atol(line.c_str() + 6);
    }
    return 0;
}

// Writing 5 to clear_refs makes the kernel reset VmHWM to the current resident size, so the next
// peakRssKiB() reading covers only memory touched after this call.
void resetPeakRss() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

// Owns one ODBC environment handle and one connection handle for its lifetime. The constructor
// allocates the environment, asks for ODBC 3 behaviour before allocating the connection, and
// connects without a prompt. It throws with the driver's first diagnostic when the connection
// fails. Copying is deleted because two copies would free the same handles twice.
class OdbcConnection {
public:
    explicit OdbcConnection(const std::string& connectionString) {
        SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env_);
        SQLSetEnvAttr(env_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
        SQLAllocHandle(SQL_HANDLE_DBC, env_, &dbc_);
        const SQLRETURN rc = SQLDriverConnect(
            dbc_, nullptr, const_cast<SQLCHAR*>(reinterpret_cast<const SQLCHAR*>(connectionString.c_str())),
            SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
        if (!SQL_SUCCEEDED(rc))
            throw std::runtime_error("cannot connect: " + diagnostic(SQL_HANDLE_DBC, dbc_));
    }
    ~OdbcConnection() {
        SQLDisconnect(dbc_);
        SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
        SQLFreeHandle(SQL_HANDLE_ENV, env_);
    }
    OdbcConnection(const OdbcConnection&) = delete;
    OdbcConnection& operator=(const OdbcConnection&) = delete;

    SQLHDBC handle() const { return dbc_; }

    // Reads only the first diagnostic record of `handle`. The state is five characters plus a
    // terminator, and messages longer than the 1024-byte buffer are cut. Both buffers start
    // zeroed, so with no record the result is just " ".
    static std::string diagnostic(SQLSMALLINT type, SQLHANDLE handle) {
        SQLCHAR state[6] = {};
        SQLCHAR message[1024] = {};
        SQLINTEGER native = 0;
        SQLSMALLINT length = 0;
        SQLGetDiagRec(type, handle, 1, state, &native, message, sizeof message, &length);
        return std::string(reinterpret_cast<char*>(state)) + " " + reinterpret_cast<char*>(message);
    }

private:
    SQLHENV env_ = SQL_NULL_HENV;
    SQLHDBC dbc_ = SQL_NULL_HDBC;
};

// Runs `sql` as soon as it is built and caches the result's column count. Columns are numbered
// from 1, as ODBC numbers them. The handle is freed in the destructor.
class OdbcStatement {
public:
    OdbcStatement(const OdbcConnection& connection, const std::string& sql) {
        SQLAllocHandle(SQL_HANDLE_STMT, connection.handle(), &stmt_);
        const SQLRETURN rc = SQLExecDirect(
            stmt_, const_cast<SQLCHAR*>(reinterpret_cast<const SQLCHAR*>(sql.c_str())), SQL_NTS);
        if (!SQL_SUCCEEDED(rc))
            throw std::runtime_error(sql + ": " + OdbcConnection::diagnostic(SQL_HANDLE_STMT, stmt_));
        SQLNumResultCols(stmt_, &columns_);
    }
    ~OdbcStatement() { SQLFreeHandle(SQL_HANDLE_STMT, stmt_); }
    OdbcStatement(const OdbcStatement&) = delete;
    OdbcStatement& operator=(const OdbcStatement&) = delete;

    SQLHSTMT handle() const { return stmt_; }
    int columns() const { return columns_; }
    // Returns false once the rows run out, and throws with the statement's diagnostic on any other
    // failure.
    bool fetch() {
        const SQLRETURN rc = SQLFetch(stmt_);
        if (rc == SQL_NO_DATA)
            return false;
        if (!SQL_SUCCEEDED(rc))
            throw std::runtime_error("fetch: " + OdbcConnection::diagnostic(SQL_HANDLE_STMT, stmt_));
        return true;
    }
    // The column as text; empty with `null` set for a Null.
    std::string text(int column, bool* null = nullptr) {
        // Reads the value in 4096-byte pieces. Each SQLGetData call hands back at most 4095
        // characters plus a terminator, and it returns SQL_SUCCESS_WITH_INFO while more remain. A
        // 10,000-character value therefore takes three calls: 4095, 4095 and 1810 characters. A
        // failing call ends the loop and returns whatever text was gathered so far.
        std::string out;
        char buffer[4096];
        SQLLEN indicator = 0;
        while (true) {
            const SQLRETURN rc = SQLGetData(stmt_, static_cast<SQLUSMALLINT>(column), SQL_C_CHAR,
                                            buffer, sizeof buffer, &indicator);
            if (rc == SQL_NO_DATA || !SQL_SUCCEEDED(rc))
                break;
            if (indicator == SQL_NULL_DATA) {
                if (null)
                    *null = true;
                return out;
            }
            out += buffer;
            if (rc == SQL_SUCCESS)
                break;
        }
        if (null)
            *null = false;
        return out;
    }
    // Only the SQL data type from SQLDescribeCol is kept; loadTable maps it to a SQLite column
    // type.
    SQLSMALLINT type(int column) {
        SQLCHAR name[256];
        SQLSMALLINT nameLength = 0, type = 0, digits = 0, nullable = 0;
        SQLULEN size = 0;
        SQLDescribeCol(stmt_, static_cast<SQLUSMALLINT>(column), name, sizeof name, &nameLength, &type,
                       &size, &digits, &nullable);
        return type;
    }
    std::string name(int column) {
        // The buffer starts zeroed, so the returned name ends even if the driver writes nothing.
        // Names longer than 255 characters come back cut.
        SQLCHAR name[256] = {};
        SQLSMALLINT nameLength = 0, type = 0, digits = 0, nullable = 0;
        SQLULEN size = 0;
        SQLDescribeCol(stmt_, static_cast<SQLUSMALLINT>(column), name, sizeof name, &nameLength, &type,
                       &size, &digits, &nullable);
        return reinterpret_cast<char*>(name);
    }

private:
    SQLHSTMT stmt_ = SQL_NULL_HSTMT;
    SQLSMALLINT columns_ = 0;
};

// One measurement, copied byte for byte through a pipe by isolated(), so it has to stay a plain
// struct.
struct Run {
    double seconds = 0;
    double cpuSeconds = 0; // user and system time of this process
    std::size_t rows = 0;
    long peakKiB = 0;
};

// Runs `body` in a child process, so that its peak memory is its own and
// not what earlier statements left to the allocator.
template <class Body> Run isolated(Body&& body) {
    // The child closes the read end and the parent closes the write end. This lets the parent's
    // read see end of file, instead of blocking, if the child dies without writing.
    int channel[2];
    if (pipe(channel) != 0)
        throw std::runtime_error("pipe failed");
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        // If `body` throws, the message is printed and the zeroed Run is still sent, so the parent
        // receives zero times rather than a failed read.
        Run run{};
        try {
            run = body();
        } catch (const kelvara::database::CDBException& e) {
            std::fprintf(stderr, "database error: %s\n", e.m_strError.c_str());
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
        }
        // The peak is taken after `body`, so it overrides any peakKiB the body set and covers
        // everything the child touched.
        run.peakKiB = peakRssKiB();
        if (write(channel[1], &run, sizeof run) != static_cast<ssize_t>(sizeof run))
            _exit(1);
        // _exit skips the destructors and atexit handlers the child inherited from the parent.
        _exit(0);
    }
    close(channel[1]);
    Run run{};
    // A short read leaves a zeroed Run, which prints as zero seconds and zero rows. waitpid then
    // reaps the child so it does not linger as a zombie.
    if (read(channel[0], &run, sizeof run) != static_cast<ssize_t>(sizeof run))
        std::fprintf(stderr, "a measurement failed\n");
    close(channel[0]);
    waitpid(child, nullptr, 0);
    return run;
}

// The program's own database layer: SQLFetch per row, SQLGetData(SQL_C_CHAR)
// per column into a buffer of the column's size + 1.
Run readThroughProgram(const std::string& connectionText, const std::string& statement) {
    // The timing covers connecting and opening as well as the read loop. Every value is read into
    // the same string and then dropped.
    const auto start = Clock::now();
    const double cpuStart = cpuSeconds();
    kelvara::database::CDatabase connection;
    connection.OpenEx("ODBC;" + connectionText);
    kelvara::database::CRecordset rows(&connection);
    rows.Open(statement);
    const short count = rows.GetODBCFieldCount();
    Run run;
    std::string value;
    while (!rows.IsEOF()) {
        for (short i = 0; i < count; ++i)
            rows.GetFieldValue(i, value);
        ++run.rows;
        rows.MoveNext();
    }
    run.seconds = secondsSince(start);
    run.cpuSeconds = cpuSeconds() - cpuStart;
    return run;
}

// The faster of two runs, by elapsed and by CPU time apart.
Run best(const Run& a, const Run& b) {
    Run run = a;
    run.seconds = std::min(a.seconds, b.seconds);
    run.cpuSeconds = std::min(a.cpuSeconds, b.cpuSeconds);
    return run;
}

// One SQLFetch per row, one SQLGetData per column.
Run readAll(const OdbcConnection& connection, const std::string& sql) {
    // The peak is reset before the statement runs, so the reading taken at the end covers only
    // this statement's execution and its fetches.
    resetPeakRss();
    const auto start = Clock::now();
    OdbcStatement statement(connection, sql);
    Run run;
    while (statement.fetch()) {
        for (int i = 1; i <= statement.columns(); ++i)
            statement.text(i);
        ++run.rows;
    }
    run.seconds = secondsSince(start);
    run.peakKiB = peakRssKiB();
    return run;
}

// Owns one SQLite connection. exec() throws with SQLite's message and frees the error string
// SQLite allocated.
class Sqlite {
public:
    explicit Sqlite(const std::string& path) {
        if (sqlite3_open(path.c_str(), &db_) != SQLITE_OK)
            throw std::runtime_error("cannot open " + path);
    }
    ~Sqlite() { sqlite3_close(db_); }
    Sqlite(const Sqlite&) = delete;
    Sqlite& operator=(const Sqlite&) = delete;

    void exec(const std::string& sql) {
        char* error = nullptr;
        if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
            const std::string message = error ? error : "?";
            sqlite3_free(error);
            throw std::runtime_error(sql + ": " + message);
        }
    }
    sqlite3* handle() const { return db_; }

    // Every value of every row, read as text as the read loop reads ours.
    Run readAll(const std::string& sql) {
        sqlite3_stmt* stmt = nullptr;
        // The clock starts before preparing, matching the ODBC side, whose timing includes
        // SQLExecDirect.
        const auto start = Clock::now();
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
            throw std::runtime_error(sql + ": " + sqlite3_errmsg(db_));
        Run run;
        const int columns = sqlite3_column_count(stmt);
        std::size_t bytes = 0;
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            for (int i = 0; i < columns; ++i) {
                // Asking for text makes SQLite convert numbers to strings, the same work
                // SQL_C_CHAR asks of our driver. A Null gives a null pointer and counts as zero
                // bytes.
                const unsigned char* text = sqlite3_column_text(stmt, i);
                bytes += text ? std::strlen(reinterpret_cast<const char*>(text)) : 0;
            }
            ++run.rows;
        }
        sqlite3_finalize(stmt);
        run.seconds = secondsSince(start);
        return run;
    }

private:
    sqlite3* db_ = nullptr;
};

// One table copied into the SQLite database, together with the indexes to build on it after the
// rows are in.
struct TableToLoad {
    const char* file;
    const char* table;
    std::vector<const char*> indexes; // "column" or "column1, column2"
    // Compared with each column name in loadTable. The empty string matches no named column, so no
    // primary key is declared.
    const char* primaryKey;           // empty: none
};

const std::vector<TableToLoad> kTables = {
    {"bench.mdb", "Sales", {}, ""},
    {"bench-join.mdb", "Customers", {"Country"}, "CustomerID"},
    {"bench-join.mdb", "Orders", {"CustomerID", "OrderDate"}, "OrderID"},
    {"bench-join.mdb", "OrderLines", {"OrderID"}, "LineID"},
};

// Maps ODBC column types to SQLite column types. NUMERIC and DECIMAL become REAL, so their values
// are stored as doubles.
const char* sqliteType(SQLSMALLINT type) {
    switch (type) {
    case SQL_BIT:
    case SQL_TINYINT:
    case SQL_SMALLINT:
    case SQL_INTEGER:
    case SQL_BIGINT:
        return "INTEGER";
    case SQL_REAL:
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_NUMERIC:
    case SQL_DECIMAL:
        return "REAL";
    default:
        return "TEXT"; // dates as 'YYYY-MM-DD HH:MM:SS', which sort as dates
    }
}

// Copies one table through our driver into SQLite, with its keys.
void loadTable(Sqlite& sqlite, const std::string& folder, const TableToLoad& table) {
    // Each table opens its own connection to its own .mdb file.
    OdbcConnection connection(std::string("DRIVER=") + KELVARA_DRIVER_LIBRARY + ";DBQ=" + folder + "/" +
                              table.file);
    OdbcStatement rows(connection, std::string("select * from [") + table.table + "]");
    std::string create = std::string("create table ") + table.table + " (";
    std::string insert = std::string("insert into ") + table.table + " values (";
    std::vector<const char*> types;
    // Builds both statements from the column descriptions. For three columns the insert comes out
    // as "insert into Orders values (?, ?, ?)".
    for (int i = 1; i <= rows.columns(); ++i) {
        types.push_back(sqliteType(rows.type(i)));
        const std::string name = rows.name(i);
        create += (i > 1 ? ", " : "") + name + " " + types.back() +
                  (name == table.primaryKey ? " primary key" : "");
        insert += i > 1 ? ", ?" : "?";
    }
    sqlite.exec(create + ")");
    sqlite3_stmt* put = nullptr;
    sqlite3_prepare_v2(sqlite.handle(), (insert + ")").c_str(), -1, &put, nullptr);
    // All inserts run in one transaction; committing each row separately would make the load far
    // slower.
    sqlite.exec("begin");
    while (rows.fetch()) {
        for (int i = 1; i <= rows.columns(); ++i) {
            bool null = false;
            // Values arrive as text and are parsed back into the column's SQLite type.
            // SQLITE_TRANSIENT makes SQLite copy the text, because `text` is destroyed at the end
            // of each pass.
            const std::string text = rows.text(i, &null);
            const char* type = types[static_cast<std::size_t>(i - 1)];
            if (null)
                sqlite3_bind_null(put, i);
            else if (std::strcmp(type, "INTEGER") == 0)
                sqlite3_bind_int64(put, i, std::atoll(text.c_str()));
            else if (std::strcmp(type, "REAL") == 0)
                sqlite3_bind_double(put, i, std::atof(text.c_str()));
            else
                sqlite3_bind_text(put, i, text.c_str(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
        }
        sqlite3_step(put);
        // Reset keeps the bindings, but every column is bound again on the next row anyway.
        sqlite3_reset(put);
    }
    sqlite3_finalize(put);
    sqlite.exec("commit");
    // Indexes are built after the rows are in, so the load does not maintain them insert by
    // insert.
    for (const char* column : table.indexes)
        sqlite.exec(std::string("create index ") + table.table + "_" + column + " on " + table.table +
                    " (" + column + ")");
}

void loadSqliteCopy(const std::string& path, const std::string& folder) {
    // Once the file exists it is reused as it is, so a change to kTables takes effect only after
    // the file is deleted.
    if (fs::exists(path))
        return;
    std::printf("loading the SQLite copy %s through our driver (once)...\n", path.c_str());
    const auto start = Clock::now();
    // The copy is built under a temporary name and renamed only once complete. An interrupted load
    // thus leaves nothing at `path`, and the next run removes the stale partial file and starts
    // over.
    const std::string partial = path + ".partial";
    fs::remove(partial);
    {
        Sqlite sqlite(partial);
        // No journal and no syncing: if the load is cut short, the partial file is simply thrown
        // away.
        sqlite.exec("pragma journal_mode = off");
        sqlite.exec("pragma synchronous = off");
        for (const TableToLoad& table : kTables)
            loadTable(sqlite, folder, table);
        // ANALYZE gathers index statistics, so SQLite's planner picks its indexes as it would on a
        // real database.
        sqlite.exec("analyze");
    }
    fs::rename(partial, path);
    std::printf("loaded in %.1f s\n", secondsSince(start));
}

// One statement in both dialects: Access date literals against text dates, top against limit, and
// a case-blind collation for the sort.
struct Comparison {
    const char* label;
    const char* file;
    std::string ours;
    std::string sqlite;
    const char* target;
    const char* later = nullptr; // the target after the first run in a process; none: not run again
};

// The first row of `table` as hex-coded texts, for the constant driver.
std::string firstRowValues(const OdbcConnection& connection, const std::string& table) {
    OdbcStatement rows(connection, "select * from [" + table + "]");
    std::string values;
    if (rows.fetch()) {
        for (int i = 1; i <= rows.columns(); ++i)
            values += (i > 1 ? "," : "") + hexText(rows.text(i));
    }
    return values;
}

void printReadLoopFloor(const std::string& folder) {
    const std::string file = folder + "/bench.mdb";
    const std::string ourText = std::string("DRIVER=") + KELVARA_DRIVER_LIBRARY + ";DBQ=" + file;
    std::string values;
    {
        OdbcConnection ours(ourText);
        values = firstRowValues(ours, "Sales");
    }
    auto ours = [&] { return readThroughProgram(ourText, "select * from Sales"); };
    const Run firstOurs = isolated(ours);
    const std::string floorText = std::string("DRIVER=") + KELVARA_CONSTANT_DRIVER_LIBRARY +
                                  ";ROWS=" + std::to_string(firstOurs.rows) + ";VALUES=" + values;
    auto floor = [&] { return readThroughProgram(floorText, "select * from Sales"); };
    const Run firstFloor = isolated(floor);
    // Alternately twice each, the faster run counting, so that a burst of
    // other work on the machine weighs on neither side alone.
    const Run ourRun = best(firstOurs, isolated(ours));
    const Run floorRun = best(firstFloor, isolated(floor));
    const double mdbExport = timeMdbExport(file, "Sales");
    std::printf("\nread loop over Sales through the program's database layer (%zu rows; SQLFetch +\n"
                "SQLGetData(SQL_C_CHAR) per column, as Convert reads), best of two runs each\n",
                ourRun.rows);
    std::printf("  %-34s %9s %6s %9s %6s\n", "", "elapsed", "ratio", "CPU", "ratio");
    std::printf("  %-34s %8.3fs %6s %8.3fs\n", "constant-value driver (the floor)", floorRun.seconds,
                "", floorRun.cpuSeconds);
    std::printf("  %-34s %8.3fs %5.2fx %8.3fs %5.2fx (target <= 1.3)\n", "our driver", ourRun.seconds,
                ourRun.seconds / floorRun.seconds, ourRun.cpuSeconds,
                ourRun.cpuSeconds / floorRun.cpuSeconds);
    std::printf("  %-34s %8.3fs %5.2fx\n", "mdb-export to /dev/null", mdbExport,
                mdbExport / floorRun.seconds);
}

} // namespace

int main(int argc, char** argv) try {
    // Line buffering writes out each finished line at once, so output appears in order with the
    // children's error messages and nothing is left pending when isolated() forks.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const bool readLoopAlone = argc > 1 && std::strcmp(argv[1], "--read-loop") == 0;
    // --read-loop is recognized only as the first argument; it moves the folder to argv[2].
    const int folderArgument = readLoopAlone ? 2 : 1;
    const std::string folder =
        argc > folderArgument ? argv[folderArgument] : KELVARA_SOURCE_DIR "/../shared/fixtures";
    if (readLoopAlone) {
        printReadLoopFloor(folder);
        return 0;
    }
    // Both fixture files are checked before the SQLite copy is loaded, because loading reads from
    // both.
    for (const char* file : {"bench.mdb", "bench-join.mdb"}) {
        if (!fs::exists(folder + "/" + file)) {
            std::fprintf(stderr, "%s/%s is missing\n", folder.c_str(), file);
            return 1;
        }
    }
    const std::string sqlitePath = KELVARA_BENCH_OUTPUT_DIR "/bench-copy.sqlite";
    loadSqliteCopy(sqlitePath, folder);
    Sqlite sqlite(sqlitePath);

    const std::vector<Comparison> comparisons = {
        {"plain read of Sales", "bench.mdb", "select * from Sales", "select * from Sales", ""},
        {"1 order by Customer", "bench.mdb", "select * from Sales order by Customer",
         "select * from Sales order by Customer collate nocase", "RSS < 100 MB, <= 2 x plain read"},
        {"plain read of Orders", "bench-join.mdb", "select * from Orders", "select * from Orders", ""},
        {"2 OrderID = 377777", "bench-join.mdb", "select * from Orders where OrderID = 377777",
         "select * from Orders where OrderID = 377777", "first: <= 1.5 x a read of Orders",
         "<= 1 % of a read of Orders"},
        {"3 OrderDate range", "bench-join.mdb",
         "select * from Orders where OrderDate between #2019-03-01# and #2019-03-02#",
         "select * from Orders where OrderDate between '2019-03-01 00:00:00' and '2019-03-02 00:00:00'",
         "index range", "index range"},
        {"4 three-table join", "bench-join.mdb",
         "select c.Country, count(*), sum(l.Quantity * l.UnitPrice) from (Customers as c inner join "
         "Orders as o on c.CustomerID = o.CustomerID) inner join OrderLines as l on o.OrderID = "
         "l.OrderID group by c.Country",
         "select c.Country, count(*), sum(l.Quantity * l.UnitPrice) from (Customers as c inner join "
         "Orders as o on c.CustomerID = o.CustomerID) inner join OrderLines as l on o.OrderID = "
         "l.OrderID group by c.Country",
         "<= SQLite, RSS < 100 MB", "<= SQLite, RSS < 100 MB"},
        {"6a top 40 by OrderID", "bench-join.mdb", "select top 40 * from Orders order by OrderID",
         "select * from Orders order by OrderID limit 40", "index order, no sort"},
        {"6b Orders by OrderDate", "bench-join.mdb", "select * from Orders order by OrderDate",
         "select * from Orders order by OrderDate", "sorted: cheaper than index order"},
        {"5a distinct ShipCity", "bench-join.mdb", "select distinct ShipCity from Orders",
         "select distinct ShipCity from Orders", ""},
        {"5b group by CustomerID", "bench-join.mdb",
         "select CustomerID, count(*) from Orders group by CustomerID having count(*) > 30",
         "select CustomerID, count(*) from Orders group by CustomerID having count(*) > 30",
         "counted along the index: its check", "<= 1.2 x SQLite"},
    };

    std::printf("%-24s %9s %9s %8s %8s %9s  %s\n", "statement", "ours s", "sqlite s", "ratio",
                "rows", "peak MB", "target");
    // An optional label prefix. rfind(only, 0) == 0 tests "starts with", so "6" runs 6a and 6b,
    // and the empty default runs every statement.
    const std::string only = argc > folderArgument + 1 ? argv[folderArgument + 1] : "";
    for (const Comparison& c : comparisons) {
        if (std::string(c.label).rfind(only, 0) != 0)
            continue;
        const std::string connectionText =
            std::string("DRIVER=") + KELVARA_DRIVER_LIBRARY + ";DBQ=" + folder + "/" + c.file;
        // Our statement runs in a child process for its own peak memory. SQLite runs in this
        // process and gets no memory figure.
        const Run ourRun = isolated([&] {
            OdbcConnection ours(connectionText);
            return readAll(ours, c.ours);
        });
        const Run sqliteRun = sqlite.readAll(c.sqlite);
        std::printf("%-24s %9.4f %9.4f %8.2f %8zu %9.1f  %s%s\n", c.label, ourRun.seconds,
                    sqliteRun.seconds, ourRun.seconds / sqliteRun.seconds, ourRun.rows,
                    static_cast<double>(ourRun.peakKiB) / 1024.0, c.target,
                    ourRun.rows == sqliteRun.rows ? "" : "  (row counts differ from SQLite's!)");
        // Statements that read through an index pay for checking it against
        // the table the first time in a process; later ones, on another
        // connection, search the entries kept.
        if (!c.later)
            continue;
        // The first connection reads the statement and closes. Only the second connection's run is
        // returned, and readAll resets the peak before it starts.
        const Run laterRun = isolated([&] {
            {
                OdbcConnection first(connectionText);
                readAll(first, c.ours);
            }
            OdbcConnection later(connectionText);
            return readAll(later, c.ours);
        });
        std::printf("%-24s %9.4f %9.4f %8.2f %8zu %9.1f  %s\n", "  later, new connection",
                    laterRun.seconds, sqliteRun.seconds, laterRun.seconds / sqliteRun.seconds,
                    laterRun.rows, static_cast<double>(laterRun.peakKiB) / 1024.0, c.later);
    }
    // The read-loop table is printed only on a full run, not when a prefix is given.
    if (only.empty())
        printReadLoopFloor(folder);
    return 0;
} catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
}
