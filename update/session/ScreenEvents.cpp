#include "update/session/ScreenEvents.h"

using namespace session;

void CScreenEvents::FlushHeldDelete() {
    if (heldDelete_) {
        const int index = *heldDelete_;
        heldDelete_.reset();
        boxes_.Emit(LineDeleted{index});
    }
}

std::optional<CScreenEvents::Clock::time_point> CScreenEvents::ProbeDue() const {
    if (!probePeriod_) {
        return std::nullopt;
    }
    return probeDue_;
}

bool CScreenEvents::TakeDueTick() {
    if (!probePeriod_ || Clock::now() < probeDue_) {
        return false;
    }
    probeDue_ = Clock::now() + *probePeriod_;
    return true;
}

void CScreenEvents::AppendLine(const std::string& text) {
    if (heldDelete_) {
        // Delete the last line, append one: the line was replaced.
        const int index = *heldDelete_;
        heldDelete_.reset();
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
    if (!boxes_.ShouldShow(text, caption)) {
        return;
    }
    boxes_.Emit(MessageBoxShown{++nextBoxId_, text, caption, icon});
}

void CScreenEvents::SetCaption(const std::string& text) {
    FlushHeldDelete();
    boxes_.Emit(CaptionSet{text});
}

void CScreenEvents::StartProbing(std::chrono::milliseconds period) {
    FlushHeldDelete();
    probePeriod_ = period;
    probeDue_ = Clock::now() + period;
    boxes_.Emit(ProbeTimerChanged{true});
}

void CScreenEvents::StopProbing() {
    FlushHeldDelete();
    if (probePeriod_) {
        probePeriod_.reset();
        boxes_.Emit(ProbeTimerChanged{false});
    }
}
