#pragma once
// The window's words on a front end's screen: the engine's events a session reports
// (session::EngineReported) rendered by the transcript onto an IFrontEndScreen, the one place
// both the window and the headless front end show them through, so both show the same.
//
// A delete of the last line followed by an append within one event is one ReplaceLine: the
// transcript rewrites the address line of a transfer that way once per block, and the list
// shows it as one change. A box goes out only for an event the operator must acknowledge, under
// the id the session gave it; the same event without an id (acknowledged already, or the session
// ending) brings its lines alone.
//
// Threads: the front end's own, the one it shows its events on.

#include <optional>
#include <string>

#include "update/session/SessionEvents.h"
#include "update/transcript/FrontEndScreen.h"
#include "update/transcript/Screen.h"
#include "update/transcript/Transcript.h"

class CFrontEndTranscript final : private IScreen {
public:
    explicit CFrontEndTranscript(IFrontEndScreen& screen, TranscriptTexts texts = {});

    // Shows what the engine reported and returns true; returns false, having done nothing, for
    // the session's other events.
    bool Apply(const SessionEvent& event);

private:
    // IScreen: the transcript's calls, on the front end's screen.
    void AppendLine(const std::string& text) override;
    void DeleteLine(int index) override;
    int LineCount() const override;
    void SetCurrentLine(int index) override;
    void SetProgressRange(std::uint32_t maximum) override;
    void SetProgressPosition(std::uint32_t position) override;
    void ShowMessageBox(const std::string& text, const std::string& caption, BoxIcon icon) override;
    void SetCaption(const std::string& text) override;

    // A delete held back to see whether a line replaces it is carried out.
    void FlushHeldDelete();

    IFrontEndScreen& screen_;
    CTranscript transcript_;
    std::optional<int> heldDelete_;  // a deleted last line, until we know if a line replaces it
    std::optional<int> boxId_;       // the id of the event being shown, when it needs one
};
