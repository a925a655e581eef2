#include "settings/FirmwareSettings.h"

#include <fstream>
#include <iterator>
#include <optional>

#include "settings/RegKey.h"
#include "settings/SettingsNames.h"
#include "settings/TrustedKeyEntries.h"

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
    std::optional<std::string> taken;
    if (opened == kRegSuccess || opened == kRegBadFormat) {
        if (firmware.ReadText(kTrustedKeyEntry, settings.trustedKey, kPathBufferBytes) ==
            kRegSuccess) {
            taken = settings.trustedKey;
        }
        firmware.ReadText(kFirmwareFolderEntry, settings.folder, kPathBufferBytes);
    }
    // The store vetted the file before reading it (a regular file of sane size): read it once
    // more as the operator wrote it, for the entries the store did not take.
    std::ifstream file(settings.fileName, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    settings.trustedKeyProblems = TrustedKeyProblems(text, taken);
    return settings;
}
