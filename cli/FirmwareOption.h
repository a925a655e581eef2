#pragma once
// `--firmware DIR` and `--trusted-key FILE` for the commands that take them: read the trusted
// key (the option, else the Firmware group's TrustedKey setting), load and check the folder
// (with a key: its signature and manifest first), tell the operator what is wrong, and hand the
// images to the image source.

#include <optional>
#include <ostream>
#include <string>

#include "update/images/FirmwareFolder.h"

// False (with every error on `err`, then what to do) when the run must not start: the folder is
// unusable, or a trusted key is needed and cannot be read. Without a folder the built-in images
// stay and a key from the settings is not read; a key given as an option is always checked.
// Nothing is installed on failure. `firmware` must outlive every use of the images.
bool InstallFirmwareFolder(CFirmwareFolder& firmware, const std::optional<std::string>& folder,
                           const std::optional<std::string>& trustedKey, std::ostream& err);
