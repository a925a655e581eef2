#pragma once
// What `velnor update` and `velnor station` settle before anything is sent: the ports named
// resolve through the Ports group, no two of them lead to one device, and the firmware folder,
// when one is given, loads and is handed to the run's image source.

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "cli/run/FirmwareOption.h"
#include "portrun/PortNames.h"

// The resolved ports in the order given, or nothing when the run must not start: the error is
// on `err` by then. `images` must outlive every use of the images.
std::optional<std::vector<ResolvedPort>> PrepareRun(const std::vector<std::string>& ports,
                                                    const std::optional<std::string>& folder,
                                                    const std::optional<std::string>& trustedKey,
                                                    RunImages& images, std::ostream& err);

// The same for a command's arguments (update, identify, station): their ports, folder and key.
template <class Arguments>
std::optional<std::vector<ResolvedPort>> PrepareRun(const Arguments& arguments, RunImages& images,
                                                    std::ostream& err) {
    return PrepareRun(arguments.ports, arguments.firmwareFolder, arguments.trustedKey, images, err);
}
