#pragma once
// The screen inside a session: every call the transcript makes on it becomes an event for the
// front end.
//
// A delete of the last line followed by an append is one event, LineReplaced: the engine
// rewrites the address line of a transfer that way once per block, and a front end shows it as
// one change. The delete is held until the next call on the screen tells which it was; whatever
// comes next that is not an append lets the held delete go out first as LineDeleted, so the
// order of events stays the order of calls.
//
// Called on the session's thread only.

#include <cstdint>
#include <optional>
#include <string>

#include "update/Screen.h"
#include "update/engine/UpdateEvents.h"
#include "update/session/BoxHold.h"

class CScreenEvents final : public IScreen {
public:
    explicit CScreenEvents(CBoxHold& boxes) : boxes_(boxes) {}

    // A delete held back to see whether a line replaces it goes out as LineDeleted.
    void FlushHeldDelete();

    // The box the transcript shows for the engine's event now being rendered: the id the box
    // hold gave that event (CBoxHold::TakeAcknowledgement), or none when the event needs no
    // acknowledgement or was acknowledged already. Whatever the box's words, it is shown under
    // that id or not at all.
    void ExpectBox(std::optional<int> id) { boxFor_ = id; }

    void AppendLine(const std::string& text) override;
    void DeleteLine(int index) override;
    int LineCount() const override { return lineCount_; }
    void SetCurrentLine(int index) override;
    void SetProgressRange(std::uint32_t maximum) override;
    void SetProgressPosition(std::uint32_t position) override;
    void ShowMessageBox(const std::string& text, const std::string& caption, BoxIcon icon) override;
    void SetCaption(const std::string& text) override;

private:
    CBoxHold& boxes_;
    int lineCount_ = 0;
    std::optional<int> heldDelete_;  // a deleted last line, until we know if a line replaces it
    std::optional<int> boxFor_;
};
