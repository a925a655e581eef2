#pragma once
// The station window's images: built in, or a firmware folder chosen in the window. The folder
// is checked when ports start (with the Firmware group's TrustedKey: its signature and manifest
// first, as everywhere) and only a folder that passes is handed to the image source; a folder
// that fails starts nothing.
//
// A loaded folder is kept for as long as a port may read it: it is replaced only when no port
// runs. User-interface thread only.

#include <memory>
#include <string>

#include "update/images/FirmwareFolder.h"
#include "update/images/ImageSource.h"

class CStationFirmware {
public:
    CStationFirmware();
    ~CStationFirmware();
    CStationFirmware(const CStationFirmware&) = delete;
    CStationFirmware& operator=(const CStationFirmware&) = delete;

    // Checks and loads `folder` (empty: the built-in images) and makes it the image source's.
    // False, with every fault (one a line) in `problem`, when it may not be sent.
    bool Prepare(const std::string& folder, std::string& problem);

    // The images the window's ports send: the built-in ones, or the folder's once it passed.
    const CImageSource& Images() const { return images_; }

private:
    // Before the folder: it takes itself out of the source when it goes.
    CImageSource images_;
    std::unique_ptr<CFirmwareFolder> current_;
};
