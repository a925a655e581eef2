#pragma once
// The window program's own settings, read and written through CRegKey (settings/RegKey.h) like
// every setting; where each one lives is in settings/SettingsNames.h. The Ports group is read by
// settings/PortSettings.h, shared with the command line.
//
// User-interface thread only.

#include <QString>
#include <string>

#include "settings/SettingsNames.h"

inline constexpr char kMonitorPortValue[] = "PortOfMonitor";
inline constexpr char kProfileSection[] = "Dovrel";
inline constexpr char kLanguageEntry[] = "UI";

// The text of PortOfMonitor, or the empty text when it is missing, unreadable or larger than the
// read buffer.
std::string ReadMonitorPort();

// A number of the application's profile (Dovrel/Velnor Update.conf); `defaultValue` when it is
// missing, unreadable or not a whole number.
int ReadProfileInt(const char* section, const char* entry, int defaultValue);
// Stores the number and writes the file at once; false when the file cannot be written.
bool WriteProfileInt(const char* section, const char* entry, int value);

// The file that holds the profile numbers, for messages.
QString ProfileFileName();
