/*
 * Applies engine events to a screen, turning a delete of the last line and the append after it
 * into one replacement. The transcript calls back into this class while Apply runs. A last-line
 * delete waits in heldDelete_ until an append consumes it, or another screen change or the end of
 * Apply carries it out.
 */
#include "update/transcript/FrontEndTranscript.h"

#include <utility>
#include <variant>

CFrontEndTranscript::CFrontEndTranscript(IFrontEndScreen& screen, TranscriptTexts texts)
    : screen_(screen), transcript_(*this, std::move(texts)) {}

bool CFrontEndTranscript::Apply(const SessionEvent& event) {
    const auto* reported = std::get_if<session::EngineReported>(&event);
    if (reported == nullptr) {
        return false;
    }
    // Valid for this event only: the first box takes the id, and a box without one is not shown.
    boxId_ = reported->acknowledgeId;
    transcript_.OnUpdateEvent(reported->event);
    boxId_.reset();
    FlushHeldDelete();
    return true;
}

void CFrontEndTranscript::FlushHeldDelete() {
    if (const std::optional<int> index = std::exchange(heldDelete_, std::nullopt)) {
        screen_.DeleteLine(*index);
    }
}

void CFrontEndTranscript::AppendLine(const std::string& text) {
    if (const std::optional<int> index = std::exchange(heldDelete_, std::nullopt)) {
        // Delete the last line, append one: the line was replaced.
        screen_.ReplaceLine(*index, text);
        return;
    }
    screen_.AppendLine(text);
}

void CFrontEndTranscript::DeleteLine(int index) {
    // An earlier held delete goes out first, so index is checked against the shortened list: of 5
    // lines, deleting 4 and then 3 holds each in turn.
    FlushHeldDelete();
    if (index < 0 || index >= screen_.LineCount()) {
        return;
    }
    if (index == screen_.LineCount() - 1) {
        heldDelete_ = index;
    } else {
        screen_.DeleteLine(index);
    }
}

int CFrontEndTranscript::LineCount() const {
    // The held line is still on the screen but counts as gone: 5 lines with one held give 4.
    return screen_.LineCount() - (heldDelete_ ? 1 : 0);
}

void CFrontEndTranscript::SetCurrentLine(int index) {
    FlushHeldDelete();
    screen_.SetCurrentLine(index);
}

void CFrontEndTranscript::SetProgressRange(std::uint32_t maximum) {
    FlushHeldDelete();
    screen_.SetProgressRange(maximum);
}

void CFrontEndTranscript::SetProgressPosition(std::uint32_t position) {
    FlushHeldDelete();
    screen_.SetProgressPosition(position);
}

void CFrontEndTranscript::ShowMessageBox(const std::string& text, const std::string& caption,
                                         BoxIcon icon) {
    FlushHeldDelete();
    if (const std::optional<int> id = std::exchange(boxId_, std::nullopt)) {
        screen_.ShowBox({*id, text, caption, icon});
    }
}

void CFrontEndTranscript::SetCaption(const std::string& text) {
    FlushHeldDelete();
    screen_.SetCaption(text);
}
