// Presses Convert on the real main dialog (offscreen) for a table of
// bench.mdb and times the whole export, then times mdb-export on the same
// table in the same run. Each export runs in a child process of its own so
// that its peak memory can be compared between a 100,000-row and a
// 1,000,000-row table.
//
// The floor under Convert: the same export with the constant-value driver
// registered under the Access driver's name in a private odbcinst.ini, so
// that the dialog, the database layer, the CSV writing and the driver
// manager cost what they cost and the driver next to nothing. Both run
// twice, alternately, and the faster run of each counts; the CPU time of
// the export is printed beside the elapsed time because the machine may be
// busy with other work.
//
// usage: kelvara_convert_bench [bench.mdb]
#include "bench_clock.hpp"
#include "app/export_app.hpp"
#include "export/connection_text.hpp"
#include "platform/database/database.hpp"
#include "platform/database/recordset.hpp"
#include "platform/ui/message_box.hpp"
#include "res/resource.hpp"
#include "ui/export_dlg.hpp"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;
using kelvara::bench::Clock;
using kelvara::bench::secondsSince;
using kelvara::bench::cpuSeconds;
using kelvara::bench::timeMdbExport;
using kelvara::bench::hexText;

namespace {

long PeakRssKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// One export in this process: fills the dialog, presses Convert, and prints
// "<seconds> <CPU seconds> <peak KiB> <output bytes>".
int RunOneExport(int argc, char** argv, const std::string& database, const std::string& table,
                 const std::string& output) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The dialog reads and writes db.ini in the working directory: keep the
    // benchmark's beside its output.
    fs::current_path(fs::path(output).parent_path());
    QApplication application(argc, argv);
    kelvara::CExportApp app;
    std::string boxes;
    kelvara::AfxSetMessageBoxPresenter([&](const kelvara::MessageBoxRequest& request) {
        boxes += request.text + "|";
        return kelvara::IDOK;
    });
    kelvara::CExportDlg dialog;
    double seconds = 0;
    double cpuUsed = 0;
    QTimer::singleShot(0, [&] {
        auto edit = [&](int id) { return qobject_cast<QLineEdit*>(dialog.GetDlgItem(id)); };
        edit(kelvara::IDC_INPUT_FILE)->setText(QString::fromStdString(database));
        edit(kelvara::IDC_OUTPUT_FILE)->setText(QString::fromStdString(output));
        edit(kelvara::IDC_TABLE_NAME)->setText(QString::fromStdString(table));
        const auto start = Clock::now();
        const double cpuStart = cpuSeconds();
        qobject_cast<QPushButton*>(dialog.GetDlgItem(kelvara::IDC_CONVERT))->click();
        seconds = secondsSince(start);
        cpuUsed = cpuSeconds() - cpuStart;
        dialog.EndDialog(kelvara::IDCANCEL);
    });
    dialog.DoModal();
    if (boxes != "Exported by Tarnwick.|") {
        std::fprintf(stderr, "export of %s failed: %s\n", table.c_str(), boxes.c_str());
        return 1;
    }
    std::printf("%.3f %.3f %ld %ju\n", seconds, cpuUsed, PeakRssKiB(),
                static_cast<std::uintmax_t>(fs::file_size(output)));
    return 0;
}

struct ExportFigures {
    double seconds = 0;
    double cpuSeconds = 0;
    long peakKiB = 0;
    std::uintmax_t bytes = 0;
};

// `environment`: assignments put before the command, as a shell reads them.
bool ExportInChild(const char* self, const std::string& database, const std::string& table,
                   const fs::path& workDir, ExportFigures& figures,
                   const std::string& environment = "") {
    const fs::path output = workDir / (table + ".csv");
    fs::remove(output);
    const std::string command = environment + " '" + std::string(self) + "' --one '" + database +
                                "' '" + table + "' '" + output.string() + "'";
    FILE* child = popen(command.c_str(), "r");
    if (child == nullptr) {
        return false;
    }
    const int read = std::fscanf(child, "%lf %lf %ld %ju", &figures.seconds, &figures.cpuSeconds,
                                 &figures.peakKiB, &figures.bytes);
    const int status = pclose(child);
    fs::remove(output);
    return read == 4 && status == 0;
}

// The faster of two runs, by elapsed and by CPU time apart.
ExportFigures Best(const ExportFigures& a, const ExportFigures& b) {
    ExportFigures best = a;
    best.seconds = std::min(a.seconds, b.seconds);
    best.cpuSeconds = std::min(a.cpuSeconds, b.cpuSeconds);
    return best;
}

// The first row of `table` as the constant driver's VALUES: hex-coded
// texts, read through our driver and the program's database layer.
std::string FirstRowValues(const std::string& database, const std::string& table) {
    kelvara::database::CDatabase connection;
    connection.OpenEx(kelvara::exporting::buildConnectionText(database, "", ""));
    kelvara::database::CRecordset rows(&connection);
    rows.Open("select * from [" + table + "]");
    std::string values;
    std::string value;
    for (short i = 0; !rows.IsEOF() && i < rows.GetODBCFieldCount(); ++i) {
        rows.GetFieldValue(i, value);
        values += (i > 0 ? "," : "") + hexText(value);
    }
    rows.Close();
    connection.Close();
    return values;
}

// The shell assignments that make the program's connection reach the
// constant driver serving `rows` copies of `values`.
std::string FloorEnvironment(const fs::path& workDir, std::uintmax_t rows, const std::string& values) {
    const fs::path folder = workDir / "floor";
    fs::create_directories(folder);
    std::ofstream(folder / "odbcinst.ini")
        << "[" << kelvara::exporting::kAccessDriverName << "]\n"
        << "Driver=" << KELVARA_CONSTANT_DRIVER_LIBRARY << "\n";
    return "ODBCSYSINI='" + folder.string() + "' KELVARA_CONSTANT_ROWS=" + std::to_string(rows) +
           " KELVARA_CONSTANT_VALUES=" + values;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::string(argv[1]) == "--one") {
        return RunOneExport(1, argv, argv[2], argv[3], argv[4]);
    }
    const std::string database =
        fs::absolute(argc > 1 ? argv[1] : KELVARA_SOURCE_DIR "/../shared/fixtures/bench.mdb")
            .lexically_normal()
            .string();
    if (!fs::exists(database)) {
        std::fprintf(stderr, "no benchmark database at %s\n", database.c_str());
        return 1;
    }
    const fs::path workDir = fs::temp_directory_path() / ("kelvara-bench-" + std::to_string(getpid()));
    fs::create_directories(workDir);
    // The driver is the build tree's, found through its registration.
    setenv("ODBCSYSINI", KELVARA_DRIVER_DIR, 1);

    const std::string floor = FloorEnvironment(workDir, 1000000, FirstRowValues(database, "Sales"));
    ExportFigures small, large, large2, floor1, floor2;
    if (!ExportInChild(argv[0], database, "Sales_100k", workDir, small) ||
        !ExportInChild(argv[0], database, "Sales", workDir, large) ||
        !ExportInChild(argv[0], database, "Sales", workDir, floor1, floor) ||
        !ExportInChild(argv[0], database, "Sales", workDir, large2) ||
        !ExportInChild(argv[0], database, "Sales", workDir, floor2, floor)) {
        std::fprintf(stderr, "an export failed\n");
        fs::remove_all(workDir);
        return 1;
    }
    fs::remove_all(workDir);
    const ExportFigures ours = Best(large, large2);
    const ExportFigures floorRun = Best(floor1, floor2);
    const double mdbExport = timeMdbExport(database, "Sales");

    std::printf("Convert Sales_100k (100,000 rows): %.2f s, peak RSS %.1f MB, %ju bytes\n",
                small.seconds, static_cast<double>(small.peakKiB) / 1024.0, small.bytes);
    std::printf("Convert Sales (1,000,000 rows):    %.2f s, peak RSS %.1f MB, %ju bytes\n",
                large.seconds, static_cast<double>(large.peakKiB) / 1024.0, large.bytes);
    std::printf("mdb-export Sales:                  %.2f s\n", mdbExport);
    std::printf("ratio Convert / mdb-export:        %.2f (target <= 0.60)\n",
                large.seconds / mdbExport);
    std::printf("peak RSS Sales - Sales_100k:       %+.1f MB (target within 5 MB)\n",
                static_cast<double>(large.peakKiB - small.peakKiB) / 1024.0);
    std::printf("\nConvert Sales against its floor (the constant-value driver), best of two runs each\n");
    std::printf("  %-34s %8s %8s\n", "", "elapsed", "CPU");
    std::printf("  %-34s %7.2fs %7.2fs\n", "constant-value driver (the floor)", floorRun.seconds,
                floorRun.cpuSeconds);
    std::printf("  %-34s %7.2fs %7.2fs\n", "our driver", ours.seconds, ours.cpuSeconds);
    std::printf("  %-34s %7.2fx %7.2fx (target <= 1.4)\n", "ratio ours / floor",
                ours.seconds / floorRun.seconds, ours.cpuSeconds / floorRun.cpuSeconds);
    return 0;
}
