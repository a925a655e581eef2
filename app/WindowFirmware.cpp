#include "app/WindowFirmware.h"

#include <vector>

#include "update/images/signing/SignedFolder.h"

namespace {

// What is wrong with a setting that must hold an absolute path; empty when it does.
std::string NotAbsolute(const FirmwareSettings& settings, const char* entry,
                        const std::string& value) {
    if (value.empty() || value.front() == '/') {
        return {};
    }
    return settings.fileName + ": Firmware: " + entry + "=" + value +
           " is not an absolute path; write the full path";
}

}  // namespace

CWindowFirmware::CWindowFirmware(FirmwareSettings settings, CImageSource& images)
    : settings_(std::move(settings)), images_(images) {}

CWindowFirmware::~CWindowFirmware() = default;

bool CWindowFirmware::Prepare(std::string& problem) {
    if (!UsesFolder()) {
        return true;
    }
    // Whether a key was meant is unclear: a typo must not take the folder unchecked.
    std::vector<std::string> errors;
    for (const std::string& unclear : settings_.trustedKeyProblems) {
        errors.push_back(settings_.fileName + ": " + unclear);
    }
    for (const std::string& fault : {NotAbsolute(settings_, "Folder", settings_.folder),
                                     NotAbsolute(settings_, "TrustedKey", settings_.trustedKey)}) {
        if (!fault.empty()) {
            errors.push_back(fault);
        }
    }
    auto folder = std::make_unique<CFirmwareFolder>();
    if (errors.empty()) {
        folder->LoadAsConfigured(settings_.folder, settings_.trustedKey, errors);
    }
    if (!errors.empty()) {
        problem = JoinedErrors(errors);
        return false;
    }
    folder->Install(images_);
    previous_ = std::move(current_);
    current_ = std::move(folder);
    return true;
}
