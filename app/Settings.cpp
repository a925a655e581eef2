/*
 * Reads and writes single settings under the current user's root. Each call opens its own CRegKey
 * and keeps nothing for the next one. The value readers turn a failure into an empty text or the
 * caller's default, while the writer reports it as false.
 */
#include "app/Settings.h"

#include <QString>

#include "settings/RegKey.h"

namespace {

std::string ProfileSectionPath(const char* section) {
    return std::string(kProfileKeyPath) + '\\' + section;
}

}  // namespace

std::string ReadMonitorPort() {
    CRegKey key;
    if (key.OpenKey(RegRoot::CurrentUser, kCompanyKeyPath) != kRegSuccess) {
        return {};
    }
    std::string text;
    key.ReadText(kMonitorPortValue, text);
    return text;
}

int ReadProfileInt(const char* section, const char* entry, int defaultValue) {
    CRegKey key;
    // A line of the file that is not INI text does not make the rest of it unreadable.
    const long opened = key.OpenKey(RegRoot::CurrentUser, ProfileSectionPath(section));
    std::string text;
    if ((opened != kRegSuccess && opened != kRegBadFormat) ||
        key.ReadText(entry, text) != kRegSuccess) {
        return defaultValue;
    }
    bool ok = false;
    // " 12 " reads as 12; "12x", an empty text or a number too large for int clears ok and yields
    // the default.
    const int number = QString::fromStdString(text).trimmed().toInt(&ok);
    return ok ? number : defaultValue;
}

bool WriteProfileInt(const char* section, const char* entry, int value) {
    CRegKey key;
    // Stricter than the read: kRegBadFormat also refuses here, and WriteText is not reached.
    return key.OpenKey(RegRoot::CurrentUser, ProfileSectionPath(section)) == kRegSuccess &&
           key.WriteText(entry, std::to_string(value)) == kRegSuccess;
}

QString ProfileFileName() {
    CRegKey key;
    key.OpenKey(RegRoot::CurrentUser, kProfileKeyPath);
    return QString::fromStdString(key.FileName());
}
