/*
 * Turns serial traffic and remarks into single text lines on standard error. Both trace functions
 * ask the switch first, so with tracing off no line is built; otherwise prefix, content and line
 * feed are joined in one string before it is written.
 */
#include "serial/SerialTrace.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace {

constexpr std::string_view kTraceVariable = "VELNOR_TRACE";
constexpr std::string_view kTraceOn = "1";
constexpr char kHexDigits[] = "0123456789abcdef";

double SteadySeconds() {
    using Seconds = std::chrono::duration<double>;
    return std::chrono::duration_cast<Seconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::string Prefix(double seconds, std::int32_t portNumber) {
    char head[64] = {};
    // snprintf stops at 63 characters plus the NUL, so an extreme number can shorten the prefix
    // but not overrun the store.
    std::snprintf(head, sizeof head, "velnor-trace %.6f COM%d ", seconds,
                  static_cast<int>(portNumber));
    return head;
}

void PrintLine(std::string line) {
    line.push_back('\n');
    // One write per line keeps lines of different threads apart.
    std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace

bool SerialTraceEnabled() {
    // The environment is read once, at the first call, and the language lets only one thread run
    // this initialisation; changing the variable later has no effect.
    static const bool enabled = [] {
        const char* value = std::getenv(kTraceVariable.data());
        return value != nullptr && std::string_view(value) == kTraceOn;
    }();
    return enabled;
}

std::string FormatTraceChunk(double seconds, std::int32_t portNumber, std::string_view direction,
                             const std::uint8_t* bytes, std::size_t length) {
    std::string line = Prefix(seconds, portNumber);
    line.append(direction);
    line.push_back(' ');
    line.append(std::to_string(length));
    line.push_back(':');
    for (std::size_t i = 0; i < length; ++i) {
        line.push_back(' ');
        // High half first: for byte 0x24, the shift gives 2 and the mask below gives 4, printed as
        // " 24".
        line.push_back(kHexDigits[bytes[i] >> 4]);
        line.push_back(kHexDigits[bytes[i] & 0x0F]);
    }
    return line;
}

void TraceSerialChunk(std::int32_t portNumber, std::string_view direction,
                      const std::uint8_t* bytes, std::size_t length) {
    if (SerialTraceEnabled()) {
        PrintLine(FormatTraceChunk(SteadySeconds(), portNumber, direction, bytes, length));
    }
}

void TraceSerialNote(std::int32_t portNumber, std::string_view note) {
    if (SerialTraceEnabled()) {
        std::string line = Prefix(SteadySeconds(), portNumber);
        line.append(note);
        PrintLine(std::move(line));
    }
}
