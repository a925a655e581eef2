#pragma once

#include <string_view>

#include "serial/LineState.h"

// Reads a link settings text such as "baud=9600 parity=N data=8 stop=1" into lineState.
//
// Fields count by position (speed, parity letter, data bits, stop bits); the keys before each
// '=' play no part. A value starts right after '=' and ends at the next blank or at the end of
// the text. The speed and data bits are decimal numbers (a value without a number keeps 9600
// and 8), the parity letter is one of N O E M S in either case (any other keeps none), the stop
// text is exactly "1", "1.5" or "2" (any other keeps one stop bit).
//
// Returns 1 and sets BaudRate, Parity, ByteSize and StopBits (the last three cut to their low
// byte) when the text has exactly four fields; returns 0 and leaves lineState unchanged
// otherwise. Pure; any thread.
int ParseLinkSettings(std::string_view text, LineState& lineState);
