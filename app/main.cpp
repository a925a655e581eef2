// Velnor Update: writes new firmware into GPS receivers over a serial line.

#include <QApplication>

#include "app/FenroApp.h"
#include "app/QuitSignals.h"

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    // Before start-up, which opens the port: a signal from then on waits for the event loop,
    // which closes the windows as Exit does.
    const CQuitSignals quitSignals;
    CFenroApp app;
    if (!app.InitInstance()) {
        return 1;
    }
    return app.ExitInstance(QApplication::exec());
}
