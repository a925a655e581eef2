// Velnor Update: writes new firmware into GPS receivers over a serial line.

#include <QApplication>

#include "app/FenroApp.h"

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    CFenroApp app;
    if (!app.InitInstance()) {
        return 1;
    }
    return app.ExitInstance(QApplication::exec());
}
