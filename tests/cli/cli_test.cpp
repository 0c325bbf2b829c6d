// kelvara-export run as a user runs it: a process of its own, through the
// real unixODBC driver manager and our driver on the fixture databases, its
// bytes compared with what the window's Convert writes for the same table.

#include "app/export_app.hpp"
#include "convert_support.hpp"
#include "tests/support/file_bytes.hpp"
#include "tests/support/password_copy.hpp"
#include "working_folder.hpp"

#include <QProcess>
#include <QtTest>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <optional>
#include <poll.h>
#include <pty.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace kelvara;
using namespace kelvara::test;
namespace fs = std::filesystem;

namespace {

const std::string kFixtures = KELVARA_FIXTURES_DIR;
const QString kExport = KELVARA_EXPORT_PATH;

struct ExportRun {
    int status = -1;
    QByteArray out;
    QByteArray err;
};

QProcessEnvironment WithoutPassword() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("KELVARA_PASSWORD");
    return env;
}

ExportRun RunExport(const QStringList& arguments,
                    const QProcessEnvironment& env = WithoutPassword()) {
    QProcess process;
    process.setProcessEnvironment(env);
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(kExport, arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit) {
        return {};
    }
    return {process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError()};
}

QString Q(const std::string& text) { return QString::fromStdString(text); }

std::vector<std::string> Lines(const QByteArray& text) {
    std::vector<std::string> lines;
    for (const QByteArray& line : text.split('\n')) {
        if (!line.isEmpty()) {
            lines.push_back(line.toStdString());
        }
    }
    return lines;
}

// The tables of a database as kelvara-export --list gives them.
std::vector<std::string> TablesOf(const std::string& database) {
    std::vector<std::string> tables;
    for (const std::string& line : Lines(RunExport({Q(database), "--list"}).out)) {
        if (line.ends_with("\ttable")) {
            tables.push_back(line.substr(0, line.size() - 6));
        }
    }
    return tables;
}

std::string ProtectedCopy(const std::string& password) {
    const std::u16string wide = QString::fromStdString(password).toStdU16String();
    const std::string original = ReadBytes(kFixtures + "/fixtures.mdb");
    const auto bytes = withPassword({original.begin(), original.end()}, wide);
    WriteBytes("secret.mdb", std::string(bytes.begin(), bytes.end()));
    return (fs::current_path() / "secret.mdb").string();
}

// A run on a pseudo-terminal, as from an interactive shell: everything the
// terminal shows, and the exit status. `typed` is typed once the terminal
// shows `awaited`.
struct TerminalRun {
    int status = -1;
    std::string shown;
};

enum class Read { Some, Quiet, Gone };

Read ReadSome(int master, std::string& shown, int timeoutMs) {
    pollfd ready{master, POLLIN, 0};
    const int polled = ::poll(&ready, 1, timeoutMs);
    if (polled == 0) {
        return Read::Quiet;
    }
    if (polled < 0) {
        return Read::Gone;
    }
    char buffer[4096];
    const ssize_t got = ::read(master, buffer, sizeof buffer);
    if (got <= 0) {
        return Read::Gone; // EIO: the program and its terminal are gone
    }
    shown.append(buffer, static_cast<std::size_t>(got));
    return Read::Some;
}

TerminalRun RunOnTerminal(const std::vector<std::string>& arguments, const std::string& awaited,
                          const std::string& typed) {
    std::vector<char*> argv{const_cast<char*>(KELVARA_EXPORT_PATH)};
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    // Made before the fork: the child may only exec.
    std::vector<std::string> environment;
    for (char** variable = environ; *variable != nullptr; ++variable) {
        if (!std::string_view(*variable).starts_with("KELVARA_PASSWORD=")) {
            environment.emplace_back(*variable);
        }
    }
    std::vector<char*> envp;
    for (std::string& variable : environment) {
        envp.push_back(variable.data());
    }
    envp.push_back(nullptr);
    int master = -1;
    const pid_t child = ::forkpty(&master, nullptr, nullptr, nullptr);
    if (child == 0) {
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    TerminalRun run;
    if (child < 0) {
        return run;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // A busy machine may keep the program quiet for a while before its
    // prompt: only the deadline or its end stops the wait.
    while (run.shown.find(awaited) == std::string::npos &&
           std::chrono::steady_clock::now() < deadline &&
           ReadSome(master, run.shown, 1000) != Read::Gone) {
    }
    if (run.shown.find(awaited) != std::string::npos) {
        static_cast<void>(::write(master, typed.data(), typed.size()));
    }
    while (std::chrono::steady_clock::now() < deadline &&
           ReadSome(master, run.shown, 1000) == Read::Some) {
    }
    // A program that still waits (for input that never came) fails the test
    // instead of holding it.
    int status = 0;
    while (::waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(child, SIGKILL);
        }
        ReadSome(master, run.shown, 100);
    }
    ::close(master);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

} // namespace

class CommandLineTest : public QObject {
    Q_OBJECT

private slots:
    void init() { QVERIFY(m_folder.emplace().isValid()); }
    void cleanup() { m_folder.reset(); }

    void writesConvertsBytesForEveryTable_data() {
        QTest::addColumn<QString>("database");
        QTest::newRow("Jet 4") << "fixtures.mdb";
        QTest::newRow("ACE") << "fixtures.accdb";
    }
    void writesConvertsBytesForEveryTable() {
        QFETCH(QString, database);
        const std::string path = kFixtures + "/" + database.toStdString();
        const auto tables = TablesOf(path);
        QVERIFY(tables.size() >= 7);
        const auto all = RunExport({Q(path), "--all", "all", "--quiet"});
        QCOMPARE(all.status, 0);
        for (const std::string& table : tables) {
            const std::string window = table + ".window.csv";
            PressConvert(path, window, "[" + table + "]");
            const auto toStandardOutput = RunExport({Q(path), Q(table)});
            QCOMPARE(toStandardOutput.status, 0);
            const auto toFile = RunExport({Q(path), Q(table), "-o", Q(table + ".cli.csv")});
            QCOMPARE(toFile.status, 0);
            QVERIFY(toFile.err.isEmpty());
            const std::string bytes = ReadBytes(window);
            QCOMPARE(toStandardOutput.out.toStdString(), bytes);
            QCOMPARE(ReadBytes(table + ".cli.csv"), bytes);
            QCOMPARE(ReadBytes("all/" + table + ".csv"), bytes);
            // An empty table creates no file, as with Convert.
            QCOMPARE(fs::exists(table + ".cli.csv"), fs::exists(window));
            QCOMPARE(fs::exists("all/" + table + ".csv"), fs::exists(window));
        }
    }

    void listsTablesAndSavedQueriesWithTheirKind() {
        const auto run = RunExport({Q(kFixtures + "/fixtures.mdb"), "--list"});
        QCOMPARE(run.status, 0);
        const auto lines = Lines(run.out);
        QVERIFY(std::find(lines.begin(), lines.end(), "Order Lines\ttable") != lines.end());
        QVERIFY(std::find(lines.begin(), lines.end(), "Ünïcode Täble\ttable") != lines.end());
        const QString nwind = KELVARA_SHARED_DIR "/fixtures/real/nwind.mdb";
        if (!QFile::exists(nwind)) {
            QSKIP("needs fixtures/real/nwind.mdb in the shared folder " KELVARA_SHARED_DIR);
        }
        const auto queries = Lines(RunExport({nwind, "--list"}).out);
        QVERIFY(std::find(queries.begin(), queries.end(), "Order Details Extended\tquery") !=
                queries.end());
        // A saved query exports by its name, blanks and all, as a table does.
        const auto rows = RunExport({nwind, "Order Details Extended"});
        QCOMPARE(rows.status, 0);
        QVERIFY(Lines(rows.out).size() > 100);
    }

    void headerAndStatementAndAppending() {
        const QString db = Q(kFixtures + "/fixtures.mdb");
        QCOMPARE(RunExport({db, "OneCol", "--header"}).out,
                 QByteArray("\"V\"\r\n\"a\"\r\n\"\"\"\r\n\"\"\r\n\"\"\r\n"));
        QCOMPARE(RunExport({db, "--sql", "select OrderID from [Order Lines] where Product like 'G*'"}).out,
                 QByteArray("\"1001\"\r\n"));
        WriteBytes("out.csv", "kept\x1a");
        QCOMPARE(RunExport({db, "OneCol", "-o", "out.csv"}).status, 0);
        QCOMPARE(RunExport({db, "OneCol", "-o", "out.csv"}).status, 0);
        const std::string table = "\"a\"\r\n\"\"\"\r\n\"\"\r\n\"\"\r\n";
        QCOMPARE(ReadBytes("out.csv"), "kept\x1a" + table + table);
    }

    void replaceTakesThePlaceOfTheFileOnlyOnSuccess() {
        const QString db = Q(kFixtures + "/fixtures.mdb");
        WriteBytes("out.csv", "old");
        ::chmod("out.csv", 0640);
        QCOMPARE(RunExport({db, "NoSuchTable", "-o", "out.csv", "--replace"}).status, 1);
        QCOMPARE(ReadBytes("out.csv"), std::string("old"));
        QCOMPARE(RunExport({db, "OneCol", "-o", "out.csv", "--replace"}).status, 0);
        QCOMPARE(ReadBytes("out.csv"), std::string("\"a\"\r\n\"\"\"\r\n\"\"\r\n\"\"\r\n"));
        struct stat status {};
        QCOMPARE(::stat("out.csv", &status), 0);
        QCOMPARE(status.st_mode & 0777, 0640u);
        // No temporary file is left beside it.
        QCOMPARE(std::distance(fs::directory_iterator("."), fs::directory_iterator()), 1);
    }

    // A run ended by a signal (Ctrl+C, a scheduler's time limit) takes its
    // temporary file with it and leaves the old file as it was.
    void interruptedReplaceLeavesTheOldFile() {
        const QString bench = KELVARA_SHARED_DIR "/fixtures/bench.mdb";
        if (!QFile::exists(bench)) {
            QSKIP("needs fixtures/bench.mdb in the shared folder " KELVARA_SHARED_DIR);
        }
        WriteBytes("out.csv", "old");
        QProcess process;
        process.setProcessEnvironment(WithoutPassword());
        process.start(kExport, {bench, "Sales", "-o", "out.csv", "--replace"});
        const auto temporaryFiles = [] {
            return QDir(".").entryList({".out.csv.*"}, QDir::Files | QDir::Hidden).size();
        };
        QTRY_COMPARE_WITH_TIMEOUT(temporaryFiles(), 1, 30000);
        process.terminate();
        QVERIFY(process.waitForFinished(30000));
        QCOMPARE(process.exitStatus(), QProcess::CrashExit);
        QCOMPARE(temporaryFiles(), 0);
        QCOMPARE(ReadBytes("out.csv"), std::string("old"));
    }

    void exitStatusSaysWhatWentWrong_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        const QString db = Q(kFixtures + "/fixtures.mdb");
        QTest::newRow("help") << QStringList{"--help"} << 0 << "";
        // The fixture has no user-level security: any user name opens it.
        QTest::newRow("user name") << QStringList{db, "OneCol", "--user", "Admin"} << 0 << "";
        QTest::newRow("no table") << QStringList{db} << 2 << "name a TABLE";
        QTest::newRow("table and statement")
            << QStringList{db, "OneCol", "--sql", "select 1"} << 2 << "exclude each other";
        QTest::newRow("replace without a file") << QStringList{db, "OneCol", "--replace"} << 2
                                                << "--replace needs";
        QTest::newRow("unknown option") << QStringList{db, "OneCol", "--pasword", "x"} << 2
                                        << "--pasword";
        QTest::newRow("unreadable password file")
            << QStringList{db, "OneCol", "--password-file", "missing"} << 2 << "missing";
        QTest::newRow("unknown table")
            << QStringList{db, "NoSuchTable"} << 1
            << "kelvara-export: Database error: Cannot find the table 'NoSuchTable'";
        QTest::newRow("missing database") << QStringList{"missing.mdb", "OneCol"} << 1
                                          << "Database error: ";
        QTest::newRow("full disk") << QStringList{db, "People", "-o", "/dev/full"} << 3
                                   << "Error Writing File: /dev/full: No space left on device";
        QTest::newRow("missing folder") << QStringList{db, "OneCol", "-o", "no/such/out.csv"} << 3
                                        << "Error Writing File: no/such/out.csv";
    }
    void exitStatusSaysWhatWentWrong() {
        QFETCH(QStringList, arguments);
        QFETCH(int, status);
        QFETCH(QString, message);
        const auto run = RunExport(arguments);
        QCOMPARE(run.status, status);
        QVERIFY2(run.err.contains(message.toUtf8()), run.err.constData());
    }

    void versionNamesTheProgram() {
        const auto run = RunExport({"--version"});
        QCOMPARE(run.status, 0);
        QVERIFY(run.out.startsWith("kelvara-export "));
    }

    // The reader stops after one line: the export ends at once, without a
    // word. The table is larger than a pipe holds, so the reader is gone
    // while rows are still to be written.
    void closedPipeEndsQuietly() {
        QProcess shell;
        shell.setProcessEnvironment(WithoutPassword());
        shell.start("bash", {"-c", "\"$0\" \"$1\" AllTypes 2>err | head -1; echo \"${PIPESTATUS[0]}\"",
                             kExport, Q(kFixtures + "/fixtures.mdb")});
        QVERIFY(shell.waitForFinished(30000));
        const auto lines = Lines(shell.readAllStandardOutput());
        QCOMPARE(lines.size(), 2u);
        QVERIFY(lines[0].starts_with("\""));
        QCOMPARE(lines[1], std::string("3"));
        QCOMPARE(ReadBytes("err"), std::string());
    }

    void passwordFromFileOrEnvironment() {
        const QString db = Q(ProtectedCopy("Sécret"));
        QCOMPARE(RunExport({db, "OneCol"}).status, 1);
        WriteBytes("password", "Sécret\n");
        QCOMPARE(RunExport({db, "OneCol", "--password-file", "password"}).out.left(5),
                 QByteArray("\"a\"\r\n"));
        QProcessEnvironment env = WithoutPassword();
        env.insert("KELVARA_PASSWORD", "Sécret");
        QCOMPARE(RunExport({db, "OneCol"}, env).status, 0);
        env.insert("KELVARA_PASSWORD", "wrong");
        const auto wrong = RunExport({db, "OneCol"}, env);
        QCOMPARE(wrong.status, 1);
        QVERIFY2(wrong.err.contains("The password given does not open"), wrong.err.constData());
    }

    // On a terminal the file's password is asked for, without echo, and what
    // is typed opens the file; progress shows on the terminal too.
    void passwordPromptOnTerminal() {
        const std::string db = ProtectedCopy("Sécret");
        const auto right = RunOnTerminal({db, "OneCol"}, "Password for " + db + ": ", "Sécret\n");
        QVERIFY2(right.status == 0, right.shown.c_str());
        QVERIFY2(right.shown.find("\"a\"") != std::string::npos, right.shown.c_str());
        QVERIFY2(right.shown.find("Sécret") == std::string::npos, right.shown.c_str());
        QVERIFY2(right.shown.find("OneCol: 4 rows") != std::string::npos, right.shown.c_str());
        const auto wrong = RunOnTerminal({db, "OneCol", "-q"}, "Password for", "guess\n");
        QCOMPARE(wrong.status, 1);
        QVERIFY(wrong.shown.find("guess") == std::string::npos);
        QVERIFY2(wrong.shown.find("The password given does not open") != std::string::npos,
                 wrong.shown.c_str());
        // An .accdb encrypted with its password by Access 2010 asks the same way.
        const std::string encrypted = KELVARA_SHARED_DIR "/encrypted/db2007-enc.accdb";
        if (fs::exists(encrypted)) {
            const auto agile = RunOnTerminal({encrypted, "Table1", "-q"}, "Password for", "Test123\n");
            QVERIFY2(agile.status == 0, agile.shown.c_str());
            QVERIFY(agile.shown.find("Test123") == std::string::npos);
        }
        // A file without a password asks nothing.
        const auto open = RunOnTerminal({kFixtures + "/fixtures.mdb", "OneCol", "-q"}, "", "");
        QCOMPARE(open.status, 0);
        QVERIFY(open.shown.find("Password") == std::string::npos);
        QVERIFY(open.shown.find("rows") == std::string::npos);
    }

private:
    CExportApp m_app; // the application object the window's dialog runs under
    std::optional<WorkingFolder> m_folder;
};

QTEST_MAIN(CommandLineTest)
#include "cli_test.moc"
