/*
 * Loads the images first and prints the catalogue from them only if that succeeds; otherwise it
 * returns the usage status with nothing printed to `out`.
 */
#include "cli/boards/BoardsCommand.h"

#include "cli/ExitStatus.h"
#include "cli/output/BoardsFormatting.h"
#include "cli/run/FirmwareOption.h"

int RunBoardsCommand(const std::optional<std::string>& firmwareFolder,
                     const std::optional<std::string>& trustedKey, bool json, std::ostream& out,
                     std::ostream& err) {
    RunImages images;
    if (!InstallFirmwareFolder(images, firmwareFolder, trustedKey, err)) {
        return kExitUsage;
    }
    PrintBoards(out, json, images.source);
    return kExitUpdated;
}
