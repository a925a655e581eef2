/*
 * Runs three steps in order, resolving the names, comparing the devices, then loading the
 * firmware, and stops at the first that fails, so images are installed only once the ports are
 * accepted.
 */
#include "cli/run/RunPreparation.h"

#include "cli/output/TerminalText.h"
#include "cli/run/FirmwareOption.h"
#include "cli/run/SameDevice.h"

std::optional<std::vector<ResolvedPort>> PrepareRun(const std::vector<std::string>& ports,
                                                    const std::optional<std::string>& folder,
                                                    const std::optional<std::string>& trustedKey,
                                                    RunImages& images, std::ostream& err) {
    PortResolution resolution = ResolvePorts(ports, ReadPortsGroup(err));
    if (!resolution.error.empty()) {
        err << "velnor: error: " << PrintableText(resolution.error) << "\n";
        return std::nullopt;
    }
    // The text comes back with its names already passed through PrintableText, so it is written as
    // it is.
    if (const std::string shared = FindSharedDevice(resolution.ports); !shared.empty()) {
        err << "velnor: error: " << shared << "; nothing was sent\n";
        return std::nullopt;
    }
    if (!InstallFirmwareFolder(images, folder, trustedKey, err)) {
        return std::nullopt;
    }
    // The ports are a member of a local, so without the move they would be copied.
    return std::move(resolution.ports);
}
