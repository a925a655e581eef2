#include "stationapp/StationFirmware.h"

#include <vector>

#include "settings/FirmwareSettings.h"
#include "update/images/signing/SignedFolder.h"

namespace {

std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += (text.empty() ? "" : "\n") + line;
    }
    return text;
}

}  // namespace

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
    } else if (!settings.trustedKey.empty() && settings.trustedKey.front() != '/') {
        errors.push_back(settings.fileName + ": Firmware: TrustedKey=" + settings.trustedKey +
                         " is not an absolute path; write the key file's full path");
    }
    auto loaded = std::make_unique<CFirmwareFolder>();
    if (errors.empty() && settings.trustedKey.empty()) {
        loaded->Load(folder, errors);
    } else if (errors.empty()) {
        const Parsed<MinisignPublicKey> key = ReadTrustedKey(settings.trustedKey);
        if (!key.value) {
            errors.push_back(key.fault);
        } else {
            loaded->LoadSigned(folder, *key.value, settings.trustedKey, errors);
        }
    }
    if (!errors.empty()) {
        problem = Joined(errors);
        return false;
    }
    loaded->Install(images_);
    current_ = std::move(loaded);
    return true;
}
