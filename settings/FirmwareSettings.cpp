#include "settings/FirmwareSettings.h"

#include "settings/RegKey.h"
#include "settings/SettingsNames.h"

namespace {

// The longest path the system accepts (PATH_MAX bytes) as UTF-16 text, terminating zero included.
constexpr std::size_t kPathBufferBytes = (4096 + 1) * sizeof(char16_t);

}  // namespace

FirmwareSettings ReadFirmwareSettings() {
    FirmwareSettings settings;
    CRegKey company;
    const long status = company.OpenKey(RegRoot::CurrentUser, kCompanyKeyPath);
    settings.fileName = company.FileName();
    if (status != kRegSuccess && status != kRegBadFormat) {
        settings.readError =
            company.Refusal().empty() ? "the file cannot be opened for reading" : company.Refusal();
        return settings;
    }
    CRegKey firmware;
    const long opened = firmware.OpenKey(company, kFirmwareGroup);
    if (opened != kRegSuccess && opened != kRegBadFormat) {
        return settings;
    }
    firmware.ReadText(kTrustedKeyEntry, settings.trustedKey, kPathBufferBytes);
    firmware.ReadText(kFirmwareFolderEntry, settings.folder, kPathBufferBytes);
    return settings;
}
