/*
 * Turns each engine event into calls on the screen interface: list lines, boxes, caption and
 * progress. OnUpdateEvent picks the Render overload for the event's type, and that overload writes
 * its texts through AppendLine and then moves the current line to the end. The only state kept
 * between events is the screen reference and the front end's texts, so the block rendering relies
 * on what the list already holds. Failures that need a box share the rendering of a failed device
 * call where their look is the same.
 */
#include "update/transcript/Transcript.h"

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "serial/SerialTexts.h"
#include "update/transcript/EngineTexts.h"

namespace {

// The arguments must match the format's conversions in type and number, since they go straight to
// snprintf; strings are passed as c_str(). A result longer than 511 characters is cut there, still
// terminated.
template <typename... Args>
std::string Format(const char* format, Args... args) {
    char text[512];
    std::snprintf(text, sizeof text, format, args...);
    return text;
}

// The address line comes once per block, so it is written by hand (a formatted print costs a
// few thousand instructions) exactly as its format's "%X" would write the address: upper-case
// hexadecimal digits without leading zeros.
std::string AddressLine(std::uint32_t address) {
    constexpr std::string_view format = kAddressFormat;
    // These checks tie the handwritten line to its format: if the text stops ending in "%X", or
    // gains another conversion before it, the build fails instead of the output drifting.
    static_assert(format.ends_with("%X"));
    constexpr std::string_view head = format.substr(0, format.size() - 2);
    static_assert(head.find('%') == std::string_view::npos);
    // Eight digits hold any 32-bit value, so to_chars cannot run out of room. It adds no
    // terminator, hence the end pointer, and writes lower-case letters: 0x1A0 gives "1a0", which
    // the loop turns into "1A0"; zero gives "0".
    char digits[8];
    const char* end = std::to_chars(digits, digits + sizeof digits, address, 16).ptr;
    std::string line(head);
    for (const char* digit = digits; digit != end; ++digit) {
        line.push_back(*digit >= 'a' ? static_cast<char>(*digit - 'a' + 'A') : *digit);
    }
    return line;
}

// The result may point into the string passed in, so that string must outlive its use; callers
// pass members of texts_.
const char* OrEnglish(const std::string& format, const char* english) {
    return format.empty() ? english : format.c_str();
}

}  // namespace

CTranscript::CTranscript(IScreen& screen, TranscriptTexts texts)
    : screen_(screen), texts_(std::move(texts)) {}

void CTranscript::OnUpdateEvent(const UpdateEvent& event) {
    // Each alternative of the variant needs a Render overload, even an empty one, or this does not
    // compile.
    std::visit([this](const auto& e) { Render(e); }, event);
}

void CTranscript::Render(const engine::UpdateStarted& event) {
    AppendLine(kHyphenLineWithBlank);
    AppendLine(kTurnOffLine);
    AppendLine(kPleaseWaitLine);
    AppendLine(kTurnOnLine);
    SelectLastLine();
    if (!event.speedChangeFailure.empty()) {
        Render(engine::DeviceCallFailed{event.speedChangeFailure});
    }
}

void CTranscript::Render(const engine::DeviceCallFailed& event) {
    screen_.ShowMessageBox(event.text, std::string(kCommFailureCaption), BoxIcon::Error);
}

void CTranscript::Render(const engine::Identified& event) {
    const UpdateIdentity& identity = event.identity;
    screen_.SetProgressRange(identity.bytes);
    AppendLine(kHyphenLine);
    AppendLine(Format(kBeginToUpdateFormat, identity.label.c_str()));
    // Only the codes of the older boards, which begin with 1, are shown as a boot id.
    if (!identity.boardCode.empty() && identity.boardCode.front() == '1') {
        AppendLine(Format(kBootIdFormat, identity.boardCode.c_str()));
    }
    SelectLastLine();
}

void CTranscript::Render(const engine::BlockSent& event) {
    // The address line of the transfer is one line, rewritten for every block after the first.
    if (event.block > 1) {
        // This removes whatever line is last, so it counts on the previous block's address line
        // still being at the end. Block 1 deletes nothing, which keeps the lines written before
        // the transfer.
        screen_.DeleteLine(screen_.LineCount() - 1);
    }
    AppendLine(AddressLine(event.address));
    SelectLastLine();
    screen_.SetProgressPosition(event.progress);
}

void CTranscript::Render(const engine::AwaitingCompletion& event) {
    screen_.SetProgressPosition(event.progress);
    AppendLine(kUpdatingPleaseWaitLine);
    SelectLastLine();
}

void CTranscript::Render(const engine::Completed& event) {
    // The order of the closing lines differs by case: the hyphen line comes first after the last
    // block but last after a completion reply, which also leaves the progress bar untouched.
    switch (event.by) {
        case engine::CompletedBy::LastBlock:
            AppendLine(kHyphenLine);
            AppendLine(kFirmwareUpdateCompleteLine);
            AppendLine(kPleaseTurnOffLine);
            SelectLastLine();
            screen_.ShowMessageBox(kCompletionBoxText, kApplicationTitle, BoxIcon::None);
            screen_.SetProgressPosition(event.progress);
            break;
        case engine::CompletedBy::EmptyImage:
            AppendLine(kCompletedLine);
            AppendLine(kHyphenLineWithBlank);
            SelectLastLine();
            screen_.ShowMessageBox(kEmptyImageCompletionBoxText, kApplicationTitle, BoxIcon::None);
            screen_.SetProgressPosition(event.progress);
            break;
        case engine::CompletedBy::CompletionReply:
            AppendLine(kFirmwareUpdateCompleteLine);
            AppendLine(kPleaseTurnOffLine);
            AppendLine(kHyphenLine);
            SelectLastLine();
            screen_.ShowMessageBox(kCompletionBoxText, kApplicationTitle, BoxIcon::None);
            break;
    }
}

void CTranscript::Render(const engine::BoardUnknown& event) {
    screen_.ShowMessageBox(Format(kBoardNotFoundFormat, event.boardCode.c_str()),
                           kBoardNotFoundCaption, BoxIcon::Error);
}

void CTranscript::Render(const engine::ResourceMissing& event) {
    screen_.ShowMessageBox(Format(kMissingResourceFormat, event.typeName.c_str(), event.resourceId),
                           kApplicationTitle, BoxIcon::Error);
}

void CTranscript::Render(const engine::SpeedFixed& event) {
    screen_.ShowMessageBox(event.refusal, kApplicationTitle, BoxIcon::Error);
}

void CTranscript::Render(const engine::SpeedNotSet& event) {
    // Shown as every failed speed change is: the "Application Error" box with the line's text.
    Render(engine::DeviceCallFailed{event.failure});
}

void CTranscript::Render(const engine::Connected& event) {
    screen_.SetCaption(Format(kComCaptionFormat, event.portNumber));
}

void CTranscript::Render(const engine::Disconnected& /*event*/) {
    screen_.SetCaption(kNoConnectionCaption);
}

void CTranscript::Render(const engine::ConnectionLost& event) {
    screen_.SetCaption(kNoConnectionCaption);
    AppendLine(
        Format(OrEnglish(texts_.connectionLostFormat, kConnectionLostFormat), event.portNumber));
    SelectLastLine();
}

void CTranscript::Render(const engine::WriteFailed& event) {
    AppendLine(Format(OrEnglish(texts_.writeFailedFormat, kWriteFailedFormat), event.portNumber));
    SelectLastLine();
}

void CTranscript::AppendLine(const std::string& text) {
    screen_.AppendLine(text);
}

void CTranscript::SelectLastLine() {
    // Indexes start at 0, so callers append first; an empty list would give -1.
    screen_.SetCurrentLine(screen_.LineCount() - 1);
}
