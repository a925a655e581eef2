// Velnor Update: writes new firmware into GPS receivers over a serial line.

#include <QApplication>

#include "app/FenroApp.h"
#include "app/QuitSignals.h"

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    CFenroApp app;
    if (!app.InitInstance()) {
        return 1;
    }
    const CQuitSignals quitSignals;
    return app.ExitInstance(QApplication::exec());
}
