/*
 * Loads and saves the station window's settings in the Station group of the current user's store.
 * Both directions open the company key and then the group below it through one helper, and share
 * the entry names, so reading and writing cannot drift apart. Reading gives the default settings
 * when the group cannot be opened, while writing returns an error text.
 */
#include "settings/StationSettings.h"

#include "settings/RegKey.h"
#include "settings/SettingsNames.h"

namespace {

// The longest path the system accepts (PATH_MAX bytes) as UTF-16 text, terminating zero included.
constexpr std::size_t kTextBufferBytes = (4096 + 1) * sizeof(char16_t);

constexpr char kFolder[] = "Folder";
constexpr char kLog[] = "Log";
constexpr char kOperator[] = "Operator";
constexpr char kLot[] = "Lot";
constexpr char kExpectBoards[] = "ExpectBoards";
constexpr char kLanguage[] = "Language";
constexpr char kSuccessSound[] = "SuccessSound";

// A kRegBadFormat from the company key does not end the opening, and both callers accept it from
// the group as well, so a file reported that way is still used.
long OpenStationGroup(CRegKey& company, CRegKey& station) {
    const long status = company.OpenKey(RegRoot::CurrentUser, kCompanyKeyPath);
    if (status != kRegSuccess && status != kRegBadFormat) {
        return status;
    }
    return station.OpenKey(company, kStationGroup);
}

}  // namespace

StationSettings ReadStationSettings() {
    StationSettings settings;
    CRegKey company;
    CRegKey station;
    const long opened = OpenStationGroup(company, station);
    if (opened != kRegSuccess && opened != kRegBadFormat) {
        return settings;
    }
    station.ReadText(kFolder, settings.folder, kTextBufferBytes);
    station.ReadText(kLog, settings.log, kTextBufferBytes);
    station.ReadText(kOperator, settings.operatorName, kTextBufferBytes);
    station.ReadText(kLot, settings.lot, kTextBufferBytes);
    station.ReadText(kExpectBoards, settings.expectBoards, kTextBufferBytes);
    station.ReadText(kLanguage, settings.language);
    std::string sound;
    station.ReadText(kSuccessSound, sound);
    // Only the exact text "1" turns the sound on; any other text, "true" included, leaves it off.
    settings.successSound = sound == "1";
    return settings;
}

std::string WriteStationSettings(const StationSettings& settings) {
    CRegKey company;
    CRegKey station;
    const long opened = OpenStationGroup(company, station);
    if (opened != kRegSuccess && opened != kRegBadFormat) {
        return company.FileName() + ": cannot be opened for writing";
    }
    const std::pair<const char*, std::string> entries[] = {
        {kFolder, settings.folder},
        {kLog, settings.log},
        {kOperator, settings.operatorName},
        {kLot, settings.lot},
        {kExpectBoards, settings.expectBoards},
        {kLanguage, settings.language},
        {kSuccessSound, settings.successSound ? "1" : "0"}};
    for (const auto& [name, value] : entries) {
        // The first failure ends the loop, so the entries after it in the list are not attempted.
        if (station.WriteText(name, value) != kRegSuccess) {
            return station.FileName() + ": cannot be written";
        }
    }
    return {};
}
