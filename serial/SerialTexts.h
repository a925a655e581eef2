#pragma once

#include <cstddef>
#include <string_view>

// Texts of the serial layer that the operator reads, spelled exactly as the program shows them.

// Caption of the box that shows a failed device call (the owner shows the box).
inline constexpr std::string_view kCommFailureCaption = "Application Error";

// "WARNING:  <call> Failed with the following error: \n<system text>\nPort: <n>\n": the failed
// call's name, the system's text for the error and the COM number go between these pieces. Two
// blanks follow "WARNING:"; the line breaks are single line feeds.
inline constexpr std::string_view kCommFailureLead = "WARNING:  ";
inline constexpr std::string_view kCommFailureMiddle = " Failed with the following error: \n";
inline constexpr std::string_view kCommFailurePortLead = "\nPort: ";
inline constexpr std::string_view kCommFailureEnd = "\n";

// The failure text never grows beyond this many bytes; a longer one is cut.
inline constexpr std::size_t kCommFailureTextLimit = 200;

// Names of the configuration steps as the failure text names them.
inline constexpr std::string_view kCallSetCommTimeouts = "SetCommTimeouts()";
inline constexpr std::string_view kCallGetCommState = "GetCommState()";
inline constexpr std::string_view kCallBuildCommDcb = "BuildCommDCB()";
inline constexpr std::string_view kCallSetCommState = "SetCommState()";
