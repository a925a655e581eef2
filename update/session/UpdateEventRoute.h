#pragma once
// Where the engine's events go inside a session: an event the operator must acknowledge first
// gets its box's id from the box hold (the hold goes by the event), then the event goes into the
// window's words (the transcript, onto the session's screen), then to the milestone tracking, so
// that the lines an event brings reach the front end before the milestone it marks.
//
// Called on the session's thread only.

#include "update/Transcript.h"
#include "update/engine/OperatorAcknowledgement.h"
#include "update/engine/UpdateEvents.h"
#include "update/session/BoxHold.h"
#include "update/session/ScreenEvents.h"
#include "update/session/UpdateMilestones.h"

class CUpdateEventRoute final : public IUpdateEvents {
public:
    CUpdateEventRoute(CBoxHold& boxes, CScreenEvents& screen, CTranscript& transcript,
                      CUpdateMilestones& milestones)
        : boxes_(boxes), screen_(screen), transcript_(transcript), milestones_(milestones) {}

    void OnUpdateEvent(const UpdateEvent& event) override {
        screen_.ExpectBox(NeedsAcknowledgement(event) ? boxes_.TakeAcknowledgement(event)
                                                      : std::nullopt);
        transcript_.OnUpdateEvent(event);
        screen_.ExpectBox(std::nullopt);
        milestones_.OnUpdateEvent(event);
    }

private:
    CBoxHold& boxes_;
    CScreenEvents& screen_;
    CTranscript& transcript_;
    CUpdateMilestones& milestones_;
};
