#pragma once

#include <cstddef>
#include <string_view>

// Texts of the serial layer that the operator reads, spelled exactly as the program shows them.

// Caption of the box that shows a failed device call (the owner shows the box).
inline constexpr std::string_view kCommFailureCaption = "Application Error";

// The failed call's name, the system's text for the error and the COM number. Two blanks follow
// "WARNING:"; the line breaks are single line feeds.
inline constexpr char kCommFailureFormat[] =
    "WARNING:  %s Failed with the following error: \n%s\nPort: %d\n";

// The failure text never grows beyond this many bytes; a longer one is cut.
inline constexpr std::size_t kCommFailureTextLimit = 200;

// Names of the configuration steps as the failure text names them.
inline constexpr std::string_view kCallSetCommTimeouts = "SetCommTimeouts()";
inline constexpr std::string_view kCallGetCommState = "GetCommState()";
inline constexpr std::string_view kCallBuildCommDcb = "BuildCommDCB()";
inline constexpr std::string_view kCallSetCommState = "SetCommState()";
