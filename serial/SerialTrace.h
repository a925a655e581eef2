#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Built-in tracing of the serial layer, off by default. With the environment variable
// VELNOR_TRACE set to 1 at start, every chunk written and read, and every device failure, is
// printed to standard error, one line each, with a steady-clock time stamp in seconds:
//   velnor-trace 1234.567890 COM3 write 9: 24 24 53 53 ...
// A field engineer reads it to diagnose a receiver. Any thread may trace; lines do not mix.

bool SerialTraceEnabled();

// Prints one chunk of bytes that went out ("write") or came in ("read") when tracing is on.
void TraceSerialChunk(std::int32_t portNumber, std::string_view direction,
                      const std::uint8_t* bytes, std::size_t length);

// Prints one remark (a failure, a lost device) when tracing is on.
void TraceSerialNote(std::int32_t portNumber, std::string_view note);

// The line TraceSerialChunk prints (without the line end), at the given time stamp.
std::string FormatTraceChunk(double seconds, std::int32_t portNumber, std::string_view direction,
                             const std::uint8_t* bytes, std::size_t length);
