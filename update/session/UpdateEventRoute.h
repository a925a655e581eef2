#pragma once
// Where the engine's events go inside a session: to the front end as they are (an event the
// operator must acknowledge with the id to acknowledge it by, from the box hold, which goes by
// the event), then to the milestone tracking, so that a front end hears what happened before the
// milestone it marks.
//
// Called on the session's thread only.

#include "update/engine/OperatorAcknowledgement.h"
#include "update/engine/UpdateEvents.h"
#include "update/session/BoxHold.h"
#include "update/session/UpdateMilestones.h"

class CUpdateEventRoute final : public IUpdateEvents {
public:
    CUpdateEventRoute(CBoxHold& boxes, CUpdateMilestones& milestones)
        : boxes_(boxes), milestones_(milestones) {}

    void OnUpdateEvent(const UpdateEvent& event) override {
        std::optional<int> acknowledgeId;
        if (NeedsAcknowledgement(event)) {
            acknowledgeId = boxes_.TakeAcknowledgement(event);
        }
        boxes_.Emit(session::EngineReported{event, acknowledgeId});
        milestones_.OnUpdateEvent(event);
    }

private:
    CBoxHold& boxes_;
    CUpdateMilestones& milestones_;
};
