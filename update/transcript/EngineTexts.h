#pragma once
// Every text the update engine shows the operator, spelled exactly as the receiver tool spells
// them (including "comfirm" and the missing full stop of the empty-image box): field
// technicians and production scripts know them by heart.

inline constexpr char kApplicationTitle[] = "Velnor Update";
inline constexpr char kNoConnectionCaption[] = "No Connection";
inline constexpr char kComCaptionFormat[] = "COM%d";

inline constexpr char kHyphenLine[] = "-----------------------------------------";
inline constexpr char kHyphenLineWithBlank[] = "----------------------------------------- ";
inline constexpr char kBeginToUpdateFormat[] = "Begin to update %s...";
inline constexpr char kBootIdFormat[] = "Boot ID: %s";
inline constexpr char kAddressFormat[] = "Address: %X";
inline constexpr char kCompletedLine[] = "Completed!";
inline constexpr char kFirmwareUpdateCompleteLine[] = "Firmware update complete.";
inline constexpr char kPleaseTurnOffLine[] = "Please turn off the receiver.";
inline constexpr char kUpdatingPleaseWaitLine[] = "Updating firmware,please wait.............";

inline constexpr char kTurnOffLine[] = "Turn off the receiver.";
inline constexpr char kPleaseWaitLine[] = "Please wait for a moment...";
inline constexpr char kTurnOnLine[] = "Turn on the receiver.";

inline constexpr char kCompletionBoxText[] =
    "Firmware update complete.\r\nPlease turn off the receiver.";
inline constexpr char kEmptyImageCompletionBoxText[] =
    "Firmware update complete\r\nPlease turn off the receiver.";

inline constexpr char kBoardNotFoundFormat[] =
    "Can't find the version of %s, please comfirm again!";
inline constexpr char kBoardNotFoundCaption[] = "错误";
inline constexpr char kMissingResourceFormat[] =
    "The firmware resource \"%s\" (id %d) is missing from the program's resources.\r\n"
    "The update cannot start. Reinstall Velnor Update or switch the language back to English.";

// The list line when the receiver's device goes away under an open connection (one %d: the
// port number). A front end may give it in its own language.
inline constexpr char kConnectionLostFormat[] =
    "The connection to COM%d was lost. Plug the receiver in again and give Link.";

// The list line when a frame did not go out whole (one %d: the port number): nothing more is
// sent until the operator gives Update again. A front end may give it in its own language.
inline constexpr char kWriteFailedFormat[] =
    "A frame to COM%d could not be written whole. Nothing more was sent; switch the receiver "
    "off, give Update and switch it on.";
