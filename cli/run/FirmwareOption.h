#pragma once
// `--firmware DIR` and `--trusted-key FILE` for the commands that take them: read the trusted
// key (the option, else the Firmware group's TrustedKey setting), load and check the folder
// (with a key: its signature and manifest first), tell the operator what is wrong, and hand the
// images to the run's image source.

#include <optional>
#include <ostream>
#include <string>

#include "update/images/FirmwareFolder.h"
#include "update/images/ImageSource.h"

// The images a run sends: the built-in ones, or a firmware folder's once it is installed. The
// source is declared first, so it outlives the folder, which takes itself out of it when it goes.
struct RunImages {
    CImageSource source;
    CFirmwareFolder folder;
};

// False (with every error on `err`, then what to do) when the run must not start: the folder is
// unusable, or a trusted key is needed and cannot be read. Without a folder the built-in images
// stay and a key from the settings is not read; a key given as an option is always checked.
// Nothing is installed on failure. `images` must outlive every use of the images.
bool InstallFirmwareFolder(RunImages& images, const std::optional<std::string>& folder,
                           const std::optional<std::string>& trustedKey, std::ostream& err);
