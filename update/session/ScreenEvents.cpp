/*
 * Turns the transcript's screen calls into events for the box hold and keeps the line count those
 * calls imply. Calls that emit anything other than an appended line first release a held delete.
 */
#include "update/session/ScreenEvents.h"

#include <utility>

using namespace session;

void CScreenEvents::FlushHeldDelete() {
    if (heldDelete_) {
        const int index = *heldDelete_;
        heldDelete_.reset();
        boxes_.Emit(LineDeleted{index});
    }
}

void CScreenEvents::AppendLine(const std::string& text) {
    if (heldDelete_) {
        // Delete the last line, append one: the line was replaced.
        const int index = *heldDelete_;
        heldDelete_.reset();
        // DeleteLine already took the held line off the count: with 5 lines, deleting index 4
        // leaves 4, and this append makes it 5 again.
        ++lineCount_;
        boxes_.Emit(LineReplaced{index, text});
        return;
    }
    ++lineCount_;
    boxes_.Emit(LineAppended{text});
}

void CScreenEvents::DeleteLine(int index) {
    FlushHeldDelete();
    if (index < 0 || index >= lineCount_) {
        return;
    }
    --lineCount_;
    // The count is already lowered here, so equality means the last line: index 4 of 5 is held,
    // index 3 goes out at once.
    if (index == lineCount_) {
        heldDelete_ = index;
    } else {
        boxes_.Emit(LineDeleted{index});
    }
}

void CScreenEvents::SetCurrentLine(int index) {
    FlushHeldDelete();
    boxes_.Emit(CurrentLineSet{index});
}

void CScreenEvents::SetProgressRange(std::uint32_t maximum) {
    FlushHeldDelete();
    boxes_.Emit(ProgressRangeSet{maximum});
}

void CScreenEvents::SetProgressPosition(std::uint32_t position) {
    FlushHeldDelete();
    boxes_.Emit(ProgressPositionSet{position});
}

void CScreenEvents::ShowMessageBox(const std::string& text, const std::string& caption,
                                   BoxIcon icon) {
    FlushHeldDelete();
    // The box of an event shown already while catching up is not shown again.
    if (const std::optional<int> id = std::exchange(boxFor_, std::nullopt)) {
        // The exchange emptied boxFor_, so one ExpectBox allows one box at most.
        boxes_.Emit(MessageBoxShown{*id, text, caption, icon});
    }
}

void CScreenEvents::SetCaption(const std::string& text) {
    FlushHeldDelete();
    boxes_.Emit(CaptionSet{text});
}
