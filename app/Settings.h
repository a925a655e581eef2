#pragma once
// The program's stored settings, all in the current user's settings store (see RegKey.h):
//
//   Dovrel.conf                [General]  PortOfMonitor   the port to connect to, "COM3"; read once
//   Dovrel.conf                [Ports]    COM<n>=<path>   the device path of each COM number
//   Dovrel/Velnor Update.conf  [Dovrel]   UI              language number: 1 English, else Chinese
//
// User-interface thread only.

#include <QString>
#include <map>
#include <string>

inline constexpr char kCompanyKeyPath[] = "Software\\Dovrel";
inline constexpr char kMonitorPortValue[] = "PortOfMonitor";
inline constexpr char kSettingsOrganisation[] = "Dovrel";
inline constexpr char kSettingsApplication[] = "Velnor Update";
inline constexpr char kProfileSection[] = "Dovrel";
inline constexpr char kLanguageEntry[] = "UI";
inline constexpr char kPortsGroup[] = "Ports";

// The text of PortOfMonitor, or the empty text when it is missing, unreadable or larger than the
// read buffer.
std::string ReadMonitorPort();

// A number of the application's profile (Dovrel/Velnor Update.conf); `defaultValue` when it is
// missing or not a whole number.
int ReadProfileInt(const char* section, const char* entry, int defaultValue);
// Stores the number and writes the file at once; false when the file cannot be written.
bool WriteProfileInt(const char* section, const char* entry, int value);

// The file that holds the profile numbers, for messages.
QString ProfileFileName();

// The entries COM<n>=<path> of the group Ports, n from 1 to 255. Entries with another name, a
// number outside that range or a path that is not absolute are left out: a relative path would
// name a different device depending on the folder the program was started from.
std::map<int, std::string> ReadPortSettings();
