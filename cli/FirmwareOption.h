#pragma once
// `--firmware DIR` for the commands that take it: load and check the folder, tell the operator
// what is wrong, and hand the images to the image source.

#include <ostream>
#include <string>

#include "cli/FirmwareFolder.h"

// False (with every error on `err`, then what to do) when the folder is unusable; nothing is
// installed then. `firmware` must outlive every use of the images.
bool InstallFirmwareFolder(CFirmwareFolder& firmware, const std::string& folder, std::ostream& err);
