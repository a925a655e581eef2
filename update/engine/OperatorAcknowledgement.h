#pragma once
// The events the operator must acknowledge: an update that completed, one refused for its board,
// a device call that failed. A front end shows each in a box, and reports it closed. The rest of
// the conversation goes on while a box is open; only a step that goes on after its box waits for
// the operator (HoldsUntilAcknowledged).

#include <concepts>
#include <type_traits>
#include <variant>

#include "update/engine/UpdateEvents.h"

inline bool NeedsAcknowledgement(const UpdateEvent& event) {
    if (const auto* started = std::get_if<engine::UpdateStarted>(&event)) {
        // The probe's speed could not be set: the operator reads why before the probing runs.
        return !started->speedChangeFailure.empty();
    }
    return std::holds_alternative<engine::DeviceCallFailed>(event) ||
           std::holds_alternative<engine::Completed>(event) ||
           std::holds_alternative<engine::BoardUnknown>(event) ||
           std::holds_alternative<engine::ResourceMissing>(event) ||
           std::holds_alternative<engine::SpeedFixed>(event) ||
           std::holds_alternative<engine::SpeedNotSet>(event);
}

// The events whose step goes on after them, and goes on only once the operator has acknowledged
// them: a failed device call (a failed speed change before the transfer's first block, a line
// configuration that failed before the connection is made) and the probe's speed that could not
// be set (before the probing). The session holds the conversation behind such a box. Every other
// box is the last thing its step does.
inline bool HoldsUntilAcknowledged(const UpdateEvent& event) {
    if (const auto* started = std::get_if<engine::UpdateStarted>(&event)) {
        return !started->speedChangeFailure.empty();
    }
    return std::holds_alternative<engine::DeviceCallFailed>(event);
}

// The same event twice (a flood of replies that each complete the update again): the operator
// has acknowledged what the second one says already.
inline bool SameEvent(const UpdateEvent& first, const UpdateEvent& second) {
    if (first.index() != second.index()) {
        return false;
    }
    return std::visit(
        [&second](const auto& event) {
            using Kind = std::decay_t<decltype(event)>;
            if constexpr (std::equality_comparable<Kind>) {
                return event == std::get<Kind>(second);
            } else {
                // Only the events that need acknowledging are compared; they all say what
                // makes them equal.
                return false;
            }
        },
        first);
}
