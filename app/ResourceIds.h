#pragma once
// The numeric ids by which the program finds its resources and commands. Every resource module
// (the built-in English one and the Chinese language library) uses the same ids.

// Resources shared by the main frame: title string, menu, accelerators, toolbar, toolbar strip
// bitmap and icon all have this id.
inline constexpr int kIdMainFrame = 128;

// Dialog templates.
inline constexpr int kIdAboutDialog = 100;
inline constexpr int kIdUpdateForm = 101;
inline constexpr int kIdPortDialog = 134;

// Bitmaps.
inline constexpr int kIdAboutLogoBitmap = 153;
inline constexpr int kIdLinkMenuBitmap = 162;
inline constexpr int kIdBreakMenuBitmap = 164;
inline constexpr int kIdAboutMenuBitmap = 165;

// Strings that are not command prompts.
inline constexpr int kIdApplicationTitle = 57344;  // "Velnor Update"
inline constexpr int kIdEnglishRestartMessage = 129;
inline constexpr int kIdChineseRestartMessage = 130;
inline constexpr int kIdFailedToCreateDocument = 61704;
// The list line when the receiver's device goes away (one %d: the port number).
inline constexpr int kIdConnectionLostFormat = 131;
// The list line when a frame could not be written whole (one %d: the port number).
inline constexpr int kIdWriteFailedFormat = 132;

// Commands. A command's prompt string has the command's id.
inline constexpr int kCmdLink = 32771;
inline constexpr int kCmdBreakConnection = 32772;
inline constexpr int kCmdSetup = 32805;
inline constexpr int kCmdFirmwareUpdate = 32818;
inline constexpr int kCmdEnglish = 32820;
inline constexpr int kCmdChinese = 32821;
inline constexpr int kCmdExit = 32822;
inline constexpr int kCmdAbout = 57664;

// Controls of the dialog templates.
inline constexpr int kIdOk = 1;
inline constexpr int kIdCancel = 2;
inline constexpr int kIdPortList = 1013;
inline constexpr int kIdMessageList = 1019;
inline constexpr int kIdProgressBar = 1042;
