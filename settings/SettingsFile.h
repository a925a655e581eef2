#pragma once
// The settings store reads its whole file the moment a key is opened. A file that is no file (a
// named pipe would hold both programs at start for ever, a device may never end) or one far
// larger than any settings file (time and memory for nothing) is therefore looked at first, by
// what the name leads to, without opening it.

#include <QString>
#include <string>

// The file QSettings(organisation[, application]) reads and writes for the current user:
// $XDG_CONFIG_HOME (default ~/.config) / organisation.conf, or organisation/application.conf.
QString SettingsFilePath(const QString& organisation, const QString& application);

// What makes `path` unfit to be read as a settings file, in words ("is a named pipe, not a
// regular file", "has 52428800 bytes, more than the 1048576 a settings file may have"); empty
// when it is a regular file of sane size, or does not exist (the store then starts empty).
std::string SettingsFileProblem(const QString& path);
