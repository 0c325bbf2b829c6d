// Statements that would run for ever or fill the disk, through unixODBC and
// our driver on the join benchmark database: how long SQLCancel from a
// second thread and the query timeout take to stop them, and what a sort
// past its spill limit costs in memory and temporary space before it fails.
// Each case runs in its own process, so that its peak RSS is its own.
//
// usage: kelvara_bench_hostile [bench-join.mdb [memory]]
// "memory" runs only the cases that measure memory and time, not stopping.

#include <sql.h>
#include <sqlext.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <future>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct Connection {
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLHSTMT stmt = SQL_NULL_HSTMT;

    explicit Connection(const std::string& text) {
        SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
        SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
        SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
        std::string copy = text;
        if (!SQL_SUCCEEDED(SQLDriverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR*>(copy.data()),
                                            SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT))) {
            std::fprintf(stderr, "cannot connect: %s\n", text.c_str());
            std::exit(2);
        }
        SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
    }
    ~Connection() {
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        SQLDisconnect(dbc);
        SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        SQLFreeHandle(SQL_HANDLE_ENV, env);
    }

    // Executes and fetches to the end; the diagnostic that ended it, or "rows".
    std::string runToTheEnd(std::string text) {
        SQLRETURN rc = SQLExecDirect(stmt, reinterpret_cast<SQLCHAR*>(text.data()), SQL_NTS);
        while (SQL_SUCCEEDED(rc))
            rc = SQLFetch(stmt);
        std::string result = "rows";
        if (rc != SQL_NO_DATA) {
            SQLCHAR state[6] = {};
            SQLCHAR message[512] = {};
            SQLINTEGER native = 0;
            SQLSMALLINT length = 0;
            SQLGetDiagRec(SQL_HANDLE_STMT, stmt, 1, state, &native, message, sizeof message,
                          &length);
            result = std::string(reinterpret_cast<char*>(state)) + " " +
                     reinterpret_cast<char*>(message);
        }
        SQLFreeStmt(stmt, SQL_CLOSE);
        return result;
    }
};

// Runs `work` in a child process; prints its line with the child's peak RSS
// and returns that, in MB.
template <class Work> long inChild(const char* name, Work work) {
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
        const std::string line = work();
        std::printf("%-28s %s", name, line.c_str());
        std::fflush(stdout);
        _exit(0);
    }
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    std::printf("  peak RSS %ld MB\n", usage.ru_maxrss / 1024);
    return usage.ru_maxrss / 1024;
}

// The most any statement's peak RSS went past its MemoryLimit: the fixed
// allowance above the limit (the process, the driver and the file's pages,
// buffers of spill files, the small floor every collection may hold).
long worstAllowance = 0;

void noteAllowance(long peakMb, long limitMb) {
    worstAllowance = std::max(worstAllowance, peakMb - limitMb);
}

// ID IN (1, 2, ... count), over `subject`.
std::string longInList(const std::string& subject, const char* table, long count) {
    std::string text = std::string("SELECT Count(*) FROM ") + table + " WHERE " + subject + " IN (1";
    for (long i = 2; i <= count; ++i)
        text += ", " + std::to_string(i);
    return text + ")";
}

// A text of 65,535 characters joined to itself `times` times, one derived
// table around the other.
std::string doubledText(int times) {
    std::string text = "SELECT String(65535, 'x') AS t FROM Orders WHERE OrderID = 1";
    for (int i = 0; i < times; ++i)
        text = "SELECT t & t AS t FROM (" + text + ") AS d";
    return "SELECT Len(t) FROM (" + text + ") AS d";
}

// Runs `statement` to its end under `limits`; its time and how it ended.
std::string timed(const std::string& connect, const char* limits, const std::string& statement) {
    Connection c(connect + ";" + limits);
    const auto start = Clock::now();
    const std::string result = c.runToTheEnd(statement);
    char line[512];
    std::snprintf(line, sizeof line, "%s: %.2f s, %s", limits, millisecondsSince(start) / 1000,
                  result.substr(0, 160).c_str());
    return line;
}

std::string cancelAfter(const std::string& connect, const std::string& statement, int ms) {
    Connection c(connect);
    auto running = std::async(std::launch::async, [&] { return c.runToTheEnd(statement); });
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    const auto start = Clock::now();
    SQLCancel(c.stmt);
    const std::string result = running.get();
    char line[256];
    std::snprintf(line, sizeof line, "cancel took %7.1f ms (%s)", millisecondsSince(start),
                  result.substr(0, 5).c_str());
    return line;
}

} // namespace

int main(int argc, char** argv) {
    setenv("ODBCSYSINI", KELVARA_DRIVER_DIR, 0);
    const std::string path =
        argc > 1 ? argv[1] : std::string(KELVARA_SOURCE_DIR) + "/../shared/fixtures/bench-join.mdb";
    const std::string connect = "DRIVER={MICROSOFT ACCESS DRIVER (*.mdb)};DBQ=" + path;
    const char* kSortedCross =
        "SELECT * FROM Orders, OrderLines ORDER BY OrderLines.UnitPrice, Orders.Freight";

    const struct {
        const char* name;
        const char* statement;
    } cancels[] = {
        {"cancel: sort, spill", kSortedCross},
        {"cancel: nested-loop scan",
         "SELECT * FROM OrderLines, Orders WHERE OrderLines.Quantity + Orders.Freight < 0"},
        {"cancel: grouping",
         "SELECT Orders.ShipCity, Count(*) FROM Orders, OrderLines GROUP BY Orders.ShipCity"},
        {"cancel: hash join",
         "SELECT Count(*) FROM OrderLines AS a INNER JOIN OrderLines AS b ON a.Quantity = b.Quantity"},
        {"cancel: index join",
         "SELECT Count(*) FROM Customers, Orders INNER JOIN OrderLines ON Orders.OrderID = "
         "OrderLines.OrderID"},
        {"cancel: long texts",
         "SELECT Max(Len(Replace(String(60000, 'x') & ShipCity, 'x', 'yy'))) FROM Orders"},
    };
    const bool onlyMemory = argc > 2 && std::string(argv[2]) == "memory";
    for (const auto& c : cancels) {
        for (int ms : {200, 1500}) {
            if (!onlyMemory)
                inChild(c.name, [&] { return cancelAfter(connect, c.statement, ms) + " after " +
                                             std::to_string(ms) + " ms"; });
        }
    }

    if (!onlyMemory) inChild("timeout 2 s: sort, spill", [&] {
        Connection c(connect);
        SQLSetStmtAttr(c.stmt, SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<SQLPOINTER>(2), 0);
        const auto start = Clock::now();
        const std::string result = c.runToTheEnd(kSortedCross);
        char line[256];
        std::snprintf(line, sizeof line, "ended after %7.1f ms (%s)", millisecondsSince(start),
                      result.substr(0, 5).c_str());
        return std::string(line);
    });

    // The first 2 million rows of a cross join of 500,000 by 1,000,000 rows.
    for (const char* limits : {"MemoryLimit=8", "MemoryLimit=64"}) {
        const long limitMb = std::atol(std::strchr(limits, '=') + 1);
        noteAllowance(inChild("cross join, 2M rows", [&] {
            Connection c(connect + ";" + limits);
            std::string text = "SELECT * FROM Orders, OrderLines";
            const auto start = Clock::now();
            SQLRETURN rc = SQLExecDirect(c.stmt, reinterpret_cast<SQLCHAR*>(text.data()), SQL_NTS);
            long rows = 0;
            while (SQL_SUCCEEDED(rc) && rows < 2'000'000 && SQL_SUCCEEDED(rc = SQLFetch(c.stmt)))
                ++rows;
            char line[256];
            std::snprintf(line, sizeof line, "%s: %ld rows in %.1f s", limits, rows,
                          millisecondsSince(start) / 1000);
            return std::string(line);
        }), limitMb);
        // Made in the child: a long text made before the fork would count
        // in every child's peak RSS.
        const struct {
            const char* name;
            std::function<std::string()> statement;
        } statements[] = {
            {"IN list of 1,449,608, index", [] { return longInList("OrderID", "Orders", 1'449'608); }},
            {"IN list of 1,449,608, hash", [] { return longInList("OrderID + 0", "Orders", 1'449'608); }},
            {"text doubled 40 times", [] { return doubledText(40); }},
            {"grouping, 1M keys", [] { return std::string("SELECT LineID, Count(*) FROM OrderLines GROUP BY LineID"); }},
            {"DISTINCT, 1M keys", [] { return std::string("SELECT DISTINCT LineID, OrderID FROM OrderLines"); }},
            {"sort, 1M rows", [] { return std::string("SELECT * FROM OrderLines ORDER BY UnitPrice, LineID"); }},
        };
        for (const auto& s : statements) {
            const long peak = inChild(s.name, [&] { return timed(connect, limits, s.statement()); });
            if (std::strstr(s.name, "1,449,608") == nullptr)
                noteAllowance(peak, limitMb);
        }
    }
    for (const char* subject : {"OrderID", "OrderID + 0"}) {
        inChild(subject[7] == '\0' ? "IN list of 10,000, index" : "IN list of 10,000, hash",
                [&] { return timed(connect, "MemoryLimit=64", longInList(subject, "Orders", 10'000)); });
    }
    // The longest lists the default limit lets through, by the index and not.
    for (const char* subject : {"OrderID", "OrderID + 0"}) {
        inChild(subject[7] == '\0' ? "IN list of 100,000, index" : "IN list of 100,000, hash",
                [&] { return timed(connect, "MemoryLimit=64", longInList(subject, "Orders", 100'000)); });
    }

    for (const char* limits : {"MemoryLimit=8", "MemoryLimit=64;SpillLimit=1024"}) {
        const long limitMb = std::atol(std::strchr(limits, '=') + 1);
        noteAllowance(inChild("spill limit: sort", [&] {
            Connection c(connect + ";" + limits);
            const auto start = Clock::now();
            const std::string result = c.runToTheEnd(kSortedCross);
            char line[512];
            std::snprintf(line, sizeof line, "%s: %.1f s, %s", limits,
                          millisecondsSince(start) / 1000, result.c_str());
            return std::string(line);
        }), limitMb);
    }
    std::printf("allowance: peak RSS - MemoryLimit at most %ld MB in the cases above, the lists of "
                "1,449,608 (whose 12 MB text the benchmark and the driver manager hold too) aside\n",
                worstAllowance);
    return 0;
}
