// velnor-station: the station window. Receiver after receiver on every port, one tile per port.

#include <QApplication>
#include <QLocale>
#include <cstdio>
#include <string>
#include <vector>

#include "settings/StationSettings.h"
#include "stationapp/StationLanguage.h"
#include "desktop/QuitSignals.h"
#include "serial/TerminalText.h"
#include "stationapp/StationWindow.h"
#include "stationapp/StationWindowArguments.h"
#include "version/Version.h"

namespace {

// The arguments after Qt has taken its own (-platform, -style ...): the application object
// takes them out of argv. Taken from argv as they are, never through QString: a device path need
// not be UTF-8, and it must open the file it names.
std::vector<std::string> ProgramArguments(int argc, char* argv[]) {
    return std::vector<std::string>(argv + 1, argv + argc);
}

}  // namespace

int main(int argc, char* argv[]) {
    // --help and --version need no display.
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--help" || argument == "-h") {
            std::fputs(kStationWindowHelp, stdout);
            return 0;
        }
        if (argument == "--version") {
            std::fputs(VelnorVersionLine("velnor-station").c_str(), stdout);
            return 0;
        }
    }
    QApplication application(argc, argv);
    const StationWindowArguments arguments =
        ParseStationWindowArguments(ProgramArguments(argc, argv));
    if (!arguments.error.empty()) {
        // The error quotes what was typed, which may hold any byte.
        std::fprintf(stderr, "velnor-station: error: %s\n",
                     PrintableText(arguments.error).c_str());
        return 2;
    }
    // Before any port starts: a signal from then on closes the window, which records the
    // updates in progress.
    const CQuitSignals quitSignals;
    StationSettings settings = ReadStationSettings();
    const CStationLanguage language(
        ChooseStationLanguage(arguments.language.empty() ? settings.language : arguments.language,
                              QLocale::system().name().toStdString()));
    // Every record names the tool that wrote it.
    StationOptions tool;
    tool.toolVersion = VelnorProjectVersion();
    tool.toolCommit = VelnorCommit();
    CStationWindow window(arguments, std::move(settings), tool);
    window.show();
    if (window.StartsAtOnce()) {
        window.StartAll();
    }
    const int status = QApplication::exec();
    return quitSignals.RequestedExit().value_or(status);
}
