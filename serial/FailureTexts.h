#pragma once
// The sentences the operator reads about a port that failed, made from what the transports
// report (LinkFailure.h, RemoteFault.h is the port report's). Any thread may call these.

#include <cstdint>
#include <string>
#include <string_view>

#include "serial/LinkFailure.h"

// The text of the "Application Error" box for a failed device step: the call's name, the system's
// text for the error and the COM number.
std::string DescribeDeviceStepFailure(const DeviceStepFailure& failure);

// The sentence for a speed change that did not happen; a remote port's begins with its address.
std::string DescribeSpeedChangeFailure(const SpeedChangeFailure& failure);

// The failure text made of its pieces (SerialTexts.h). The result is at most kCommFailureTextLimit
// (200) bytes. A longer text is cut there, never in the middle of a UTF-8 sequence, so a long
// system message (in any language) still yields valid text.
std::string ComposeCommFailureText(std::string_view callName, std::string_view systemText,
                                   std::int32_t portNumber);

// A speed change the server did not confirm within its bound.
std::string FormatSpeedNotConfirmed(std::uint32_t baudRate, long long boundMs);
// A speed change the server answered with another speed.
std::string FormatSpeedRefused(std::uint32_t baudRate, std::uint32_t answer);
// A raw TCP port asked for a speed it cannot set: why, and what to use instead.
std::string FormatRawSpeedFixed(const std::string& address, std::uint32_t baudRate);
