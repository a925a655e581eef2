#pragma once

#include <cstdint>

#include "serial/LineState.h"

// Puts the line settings an Open asks for into lineState: the speed as given, the parity letter
// (N O E M S in either case; any other letter means none), the data bits cut to their low byte,
// and the stop bits (2 means two, any other number one).
//
// Returns false and leaves lineState unchanged when the settings cannot be put on a line at all:
// a NUL parity letter, which names no parity. The data bits and stop bits that a UART cannot
// take are refused later, when the state is written to the device. Pure; any thread.
bool TakeLinkSettings(std::uint32_t baudRate, char parity, int dataBits, int stopBits,
                      LineState& lineState);
