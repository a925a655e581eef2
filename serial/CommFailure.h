#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Composes the text of the "Application Error" box for a failed device call: kCommFailureFormat
// filled with the call's name, the system's text for the error and the COM number.
//
// The result is at most kCommFailureTextLimit (200) bytes. A longer text is cut there, never in
// the middle of a UTF-8 sequence, so a long system message (in any language) still yields valid
// text. Any thread may call it.
std::string ComposeCommFailureText(std::string_view callName, std::string_view systemText,
                                   std::int32_t portNumber);
