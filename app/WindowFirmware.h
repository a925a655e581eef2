#pragma once
// The window's firmware folder. The window takes its images from the program unless the
// settings' Firmware group names a Folder; then, each time Update is taken, the folder is
// checked (with the TrustedKey setting: its signature and manifest first, as velnor
// --trusted-key checks them) and loaded, and only a folder that passes is handed to the image
// source. A folder that fails stops that Update: the frame shows why, nothing is sent.
//
// Checked at every Update rather than once at start: a bench runs for hours, and a folder
// changed meanwhile must not be sent unchecked.
//
// User-interface thread only.

#include <memory>
#include <string>

#include "settings/FirmwareSettings.h"
#include "update/images/FirmwareFolder.h"
#include "update/images/ImageSource.h"

class CWindowFirmware {
public:
    // A folder that passes is installed in `images`, which must outlive this.
    CWindowFirmware(FirmwareSettings settings, CImageSource& images);
    ~CWindowFirmware();
    CWindowFirmware(const CWindowFirmware&) = delete;
    CWindowFirmware& operator=(const CWindowFirmware&) = delete;

    // True with the built-in images (no Folder set). Otherwise checks and loads the folder and
    // makes it the image source's; false, with every fault (one a line, naming the file and the
    // check) in `problem`, when it may not be sent.
    bool Prepare(std::string& problem);

    bool UsesFolder() const { return !settings_.folder.empty(); }

private:
    FirmwareSettings settings_;
    CImageSource& images_;
    std::unique_ptr<CFirmwareFolder> current_;
    // The folder the update before may still be reading; replaced one Update later.
    std::unique_ptr<CFirmwareFolder> previous_;
};
