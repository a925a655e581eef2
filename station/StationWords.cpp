#include "station/StationPortStatus.h"

#include "serial/EnumWords.h"

namespace {

// In StationPhase's order.
constexpr const char* kStationPhaseTexts[] = {
    "connecting", "waiting for the device", "waiting for a receiver",
    "updating",   "done: switch it off",    "stopped"};
static_assert(std::size(kStationPhaseTexts) == WordCount(StationPhase::Stopped));

// In StationEventKind's order: the JSON lines' event names. An open failure is a failure.
constexpr const char* kStationEventNames[] = {
    "connecting", "awaiting-device", "probing", "identified", "progress", "completed",
    "failed",     "receiver-gone",   "failed",  "log-failed", "removed",  "hook-failed"};
static_assert(std::size(kStationEventNames) == WordCount(StationEventKind::HookFailed));

}  // namespace

const char* StationPhaseText(StationPhase phase) {
    return WordFor(phase, kStationPhaseTexts);
}

const char* StationEventName(StationEventKind kind) {
    return WordFor(kind, kStationEventNames);
}
