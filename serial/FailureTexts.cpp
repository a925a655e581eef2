/*
 * Turns failure records into sentences for the operator. DescribeSpeedChangeFailure picks the
 * wording by the kind of failure and passes a failed device step on to DescribeDeviceStepFailure,
 * which finds the call's name and the system's text and has ComposeCommFailureText join them. The
 * Format functions build their sentences from plain arguments, without a failure record.
 */
#include "serial/FailureTexts.h"

#include "serial/DeviceError.h"
#include "serial/SerialTexts.h"

namespace {

bool IsUtf8Continuation(char c) {
    return (static_cast<unsigned char>(c) & 0xC0U) == 0x80U;
}

// Cuts text to at most limit bytes; when the cut falls inside a UTF-8 sequence the whole
// sequence goes, so the text never ends in half a character.
void CutAtCharacterBoundary(std::string& text, std::size_t limit) {
    if (text.size() <= limit) {
        return;
    }
    // text[end] is the first byte to go, and it exists because the text is longer than limit. With
    // a limit of 200 and a three-byte character at 199 to 201, byte 200 is a continuation, so end
    // steps back to 199 and the whole character is dropped.
    std::size_t end = limit;
    while (end > 0 && IsUtf8Continuation(text[end])) {
        --end;
    }
    text.resize(end);
}

// A piece ends at its first NUL, as the C text it was once handed over as did.
std::string_view UpToNul(std::string_view piece) {
    return piece.substr(0, piece.find('\0'));
}

std::string_view CallName(DeviceStep step) {
    switch (step) {
        case DeviceStep::MakeReadsNonBlocking:
            return kCallSetCommTimeouts;
        case DeviceStep::ReadLineState:
            return kCallGetCommState;
        case DeviceStep::TakeLinkSettings:
            return kCallBuildCommDcb;
        case DeviceStep::WriteLineState:
            break;
    }
    // Reached for WriteLineState and for a value outside the enumeration, so every path returns a
    // name.
    return kCallSetCommState;
}

}  // namespace

std::string DescribeDeviceStepFailure(const DeviceStepFailure& failure) {
    return ComposeCommFailureText(CallName(failure.step), DeviceErrorText(failure.error),
                                  failure.portNumber);
}

std::string DescribeSpeedChangeFailure(const SpeedChangeFailure& failure) {
    using Kind = SpeedChangeFailure::Kind;
    switch (failure.kind) {
        case Kind::DeviceStep:
            break;
        case Kind::NotConfirmed:
            return failure.address + ": " +
                   FormatSpeedNotConfirmed(failure.baudRate, failure.boundMs);
        case Kind::Refused:
            return failure.address + ": " + FormatSpeedRefused(failure.baudRate, failure.answer);
        case Kind::FixedOnServer:
            // This sentence already begins with the address, so it gets no prefix like the two
            // cases above.
            return FormatRawSpeedFixed(failure.address, failure.baudRate);
    }
    return DescribeDeviceStepFailure(failure.deviceStep);
}

std::string ComposeCommFailureText(std::string_view callName, std::string_view systemText,
                                   std::int32_t portNumber) {
    std::string text(kCommFailureLead);
    text += UpToNul(callName);
    text += kCommFailureMiddle;
    text += UpToNul(systemText);
    text += kCommFailurePortLead;
    text += std::to_string(portNumber);
    text += kCommFailureEnd;
    // The cut works on the joined text, so an overlong system text costs the ending and the port
    // number first.
    CutAtCharacterBoundary(text, kCommFailureTextLimit);
    return text;
}

std::string FormatSpeedNotConfirmed(std::uint32_t baudRate, long long boundMs) {
    return "the server did not confirm the speed " + std::to_string(baudRate) + " baud within " +
           std::to_string(boundMs) + " ms; check the server, then give Update again.";
}

std::string FormatSpeedRefused(std::uint32_t baudRate, std::uint32_t answer) {
    // The answer is printed before the request: 115200 asked and 9600 answered gives "the server
    // set 9600 baud when asked for 115200".
    return "the server set " + std::to_string(answer) + " baud when asked for " +
           std::to_string(baudRate) + "; check that its port supports " + std::to_string(baudRate) +
           " baud.";
}

std::string FormatRawSpeedFixed(const std::string& address, std::uint32_t baudRate) {
    const std::string speed = std::to_string(baudRate);
    return address + " cannot switch this board to " + speed +
           " baud: a raw TCP port keeps the line speed set on the server. Use rfc2217:// for "
           "this port, or a server port set to " +
           speed + " baud.";
}
