/*
 * Loads the folder into the caller's object, prints errors or notes as escaped text on `err`, and
 * installs only what loaded without error.
 */
#include "cli/FirmwareOption.h"

#include <vector>

#include "cli/TerminalText.h"

bool InstallFirmwareFolder(CFirmwareFolder& firmware, const std::string& folder,
                           std::ostream& err) {
    std::vector<std::string> errors;
    if (!firmware.Load(folder, errors)) {
        for (const std::string& error : errors) {
            err << "velnor: error: " << PrintableText(error) << "\n";
        }
        err << "velnor: nothing was sent; fix the firmware folder and run again\n";
        return false;
    }
    for (const std::string& note : firmware.Notes()) {
        err << "velnor: note: " << PrintableText(note) << "\n";
    }
    // From here the image source holds pointers into `firmware`, until its destructor clears them.
    firmware.Install();
    return true;
}
