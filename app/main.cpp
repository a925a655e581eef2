// Velnor Update: writes new firmware into GPS receivers over a serial line.

#include <QApplication>
#include <cstdio>
#include <cstring>

#include "app/CommandLineTexts.h"
#include "app/FenroApp.h"
#include "desktop/QuitSignals.h"
#include "version/Version.h"

namespace {

// --help and --version are answered before the application object exists, so that they need no
// display and open no port. Every other argument is Qt's.
bool AnswerInformationRequest(int argc, char* argv[]) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kVelnorUpdateHelp, stdout);
            return true;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::fputs(VelnorVersionLine("velnor-update").c_str(), stdout);
            return true;
        }
    }
    return false;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (AnswerInformationRequest(argc, argv)) {
        return 0;
    }
    QApplication application(argc, argv);
    // Before start-up, which opens the port: a signal from then on waits for the event loop,
    // which closes the windows as Exit does.
    const CQuitSignals quitSignals;
    CFenroApp app;
    if (!app.InitInstance()) {
        return 1;
    }
    // A signal that came while start-up waited for the session: the window was not shown yet
    // when it was taken, so it is closed now, before the main loop could run for ever.
    if (const std::optional<int> status = quitSignals.RequestedExit()) {
        QApplication::closeAllWindows();
        return app.ExitInstance(*status);
    }
    return app.ExitInstance(QApplication::exec());
}
