#pragma once
// The window's words for what the engine reports: one toolkit-free rendering of the update
// events into message-list lines, boxes, caption and progress, exactly as the window shows
// them. The window and the headless front end see what it writes (through the session);
// the command line renders the same events in its own words instead.
//
// The few lines a front end gives in its own language (the connection lost, a frame not written
// whole) come in with TranscriptTexts; every other text is the engine's own (EngineTexts.h).

#include <string>

#include "update/transcript/Screen.h"
#include "update/engine/UpdateEvents.h"

struct TranscriptTexts {
    // One %d each: the port number. Empty: the English texts.
    std::string connectionLostFormat;
    std::string writeFailedFormat;
};

class CTranscript final : public IUpdateEvents {
public:
    explicit CTranscript(IScreen& screen, TranscriptTexts texts = {});

    void OnUpdateEvent(const UpdateEvent& event) override;

private:
    void Render(const engine::UpdateStarted& event);
    void Render(const engine::DeviceCallFailed& event);
    void Render(const engine::Identified& event);
    void Render(const engine::BlockSent& event);
    void Render(const engine::AwaitingCompletion& event);
    void Render(const engine::Completed& event);
    void Render(const engine::BoardUnknown& event);
    void Render(const engine::ResourceMissing& event);
    void Render(const engine::SpeedFixed& event);
    void Render(const engine::SpeedNotSet& event);
    void Render(const engine::Connected& event);
    void Render(const engine::Disconnected& event);
    void Render(const engine::ConnectionLost& event);
    void Render(const engine::WriteFailed& event);
    // The window never asks for expected boards or an identification alone: nothing to show.
    void Render(const engine::BoardUnexpected&) {}
    void Render(const engine::IdentifyEnded&) {}

    void AppendLine(const std::string& text);
    void SelectLastLine();

    IScreen& screen_;
    TranscriptTexts texts_;
};
