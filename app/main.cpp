#include "app/export_app.hpp"

#include <csignal>

// The one application object; it must exist before the program starts.
kelvara::CExportApp theApp;

int main(int argc, char** argv) {
    // An output file that reaches the user's file-size limit then fails like
    // one on a full disk, with the write-error box, instead of the system
    // ending the program in the middle of an export.
    std::signal(SIGXFSZ, SIG_IGN);
    return kelvara::AfxWinMain(argc, argv);
}
