#include "stationapp/StationFirmware.h"

#include <vector>

#include "settings/FirmwareSettings.h"

CStationFirmware::CStationFirmware() = default;

CStationFirmware::~CStationFirmware() = default;

bool CStationFirmware::Prepare(const std::string& folder, std::string& problem) {
    if (folder.empty()) {
        // The folder gives the image source its built-in images back as it goes.
        current_.reset();
        return true;
    }
    std::vector<std::string> errors;
    if (folder.front() != '/') {
        errors.push_back("the firmware folder " + folder +
                         " is not an absolute path; choose the folder again");
    }
    const FirmwareSettings settings = ReadFirmwareSettings();
    if (!settings.readError.empty()) {
        // Its TrustedKey may be set: taking the folder unchecked could send unsigned firmware.
        errors.push_back(settings.fileName + ": " + settings.readError +
                         ", so whether a trusted key is set is unknown; mend the settings file");
    } else if (!settings.trustedKeyProblems.empty()) {
        // Whether a key was meant is unclear: a typo must not take the folder unchecked.
        for (const std::string& unclear : settings.trustedKeyProblems) {
            errors.push_back(settings.fileName + ": " + unclear);
        }
    } else if (!settings.trustedKey.empty() && settings.trustedKey.front() != '/') {
        errors.push_back(settings.fileName + ": Firmware: TrustedKey=" + settings.trustedKey +
                         " is not an absolute path; write the key file's full path");
    }
    auto loaded = std::make_unique<CFirmwareFolder>();
    if (errors.empty()) {
        loaded->LoadAsConfigured(folder, settings.trustedKey, errors);
    }
    if (!errors.empty()) {
        problem = JoinedErrors(errors);
        return false;
    }
    loaded->Install(images_);
    current_ = std::move(loaded);
    return true;
}
