#pragma once
// Where the engine's events go inside a session: first into the window's words (the transcript,
// onto the session's screen), then to the milestone tracking, so that the lines an event brings
// reach the front end before the milestone it marks.
//
// Called on the session's thread only.

#include "update/Transcript.h"
#include "update/engine/UpdateEvents.h"
#include "update/session/UpdateMilestones.h"

class CUpdateEventRoute final : public IUpdateEvents {
public:
    CUpdateEventRoute(CTranscript& transcript, CUpdateMilestones& milestones)
        : transcript_(transcript), milestones_(milestones) {}

    void OnUpdateEvent(const UpdateEvent& event) override {
        transcript_.OnUpdateEvent(event);
        milestones_.OnUpdateEvent(event);
    }

private:
    CTranscript& transcript_;
    CUpdateMilestones& milestones_;
};
