#pragma once
// Texts of the application shell that do not come from the resource modules. The window texts
// are resources (string table, menus, dialog templates); these are the few texts the program
// must be able to show even when the active module lacks them.

// Caption of the start-up failure box and the language messages: the application title, which
// is always taken from the program's own string table.
inline constexpr char kFallbackApplicationTitle[] = "Velnor Update";
inline constexpr char kFallbackFailedToCreateDocument[] = "Failed to create empty document.";
inline constexpr char kFallbackEnglishRestartMessage[] =
    "This application must re-start, and enable your modify!";
inline constexpr char kFallbackChineseRestartMessage[] = "请重启应用程序，使设置生效!";

// Update was refused because the configured firmware folder failed its checks; %1 is every
// fault, one a line, each naming the file and the check.
inline constexpr char kFirmwareRefusedFormat[] =
    "The firmware folder was refused; nothing was sent.\n\n%1\n\nFix the folder (or the "
    "Firmware settings in Dovrel.conf), then give Update again.";

// A language command could not store its choice; %1 is the settings file.
inline constexpr char kLanguageNotSavedFormat[] =
    "The language choice could not be saved: %1 cannot be written.";
