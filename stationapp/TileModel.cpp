/*
 * Folds a port's events into its TileView. ApplyTileEvent copies the port's facts and rebuilds the
 * counts on each event, then lets the event's kind choose the state, message and progress. A
 * station's totals start from zero, so the tile keeps the carried counts beneath them:
 * CarryTileCounts has to run after a station's last event and before the next station's first.
 */
#include "stationapp/TileModel.h"

#include "portrun/RunWords.h"

namespace {

bool ShowsOutcome(TileState state) {
    return state == TileState::Passed || state == TileState::Failed;
}

// Rebuilds the sums from the carried ones instead of adding to the last result, because status
// holds running totals: with 5 carried, totals of 1 and then 2 show 6 and then 7, not 8.
void TakeCounts(TileView& tile, const StationPortStatus& status) {
    tile.counts = tile.carried;
    tile.counts.completed += status.completed;
    tile.counts.failed += status.failed;
    tile.counts.interrupted += status.interrupted;
    tile.boards = tile.carriedBoards;
    AddBoardTallies(tile.boards, status.boards);
}

void TakeProgress(TileView& tile, const PortRunStatus& update) {
    tile.board = BoardText(update);
    tile.image = ImageName(update);
    const std::uint32_t blocks = update.identity ? update.identity->blocks : 0;
    // 100ULL makes the product 64 bits wide, so a large block number cannot overflow it. The
    // division rounds down: block 199 of 200 shows 99. Without an identity blocks is 0, and the
    // tile shows 0.
    tile.percent = blocks == 0 ? 0 : static_cast<unsigned>(update.block * 100ULL / blocks);
    tile.secondsLeft = SecondsLeft(update);
    tile.awaitsCompletion = AwaitsCompletion(update);
}

// The state the port's phase shows while no outcome is on the tile.
TileState StateOfPhase(StationPhase phase) {
    switch (phase) {
        case StationPhase::Connecting:
            return TileState::Connecting;
        case StationPhase::AwaitingDevice:
            return TileState::DeviceAway;
        case StationPhase::Updating:
            return TileState::Updating;
        case StationPhase::Waiting:
        case StationPhase::SwitchOff:
            return TileState::Waiting;
        case StationPhase::Stopped:
            return TileState::Idle;
    }
    return TileState::Idle;
}

}  // namespace

void AddBoardTallies(std::map<std::string, StationBoardTally>& into,
                     const std::map<std::string, StationBoardTally>& from) {
    for (const auto& [board, tally] : from) {
        StationBoardTally& sum = into[board];
        // The first real image name stays: "-" gives way to "H", but a later "dual" does not
        // replace "H".
        if (sum.image.empty() || sum.image == "-") {
            sum.image = tally.image;
        }
        sum.completed += tally.completed;
        sum.failed += tally.failed;
        sum.interrupted += tally.interrupted;
    }
}

void ApplyTileEvent(TileView& tile, StationEventKind kind, const StationPortStatus& status) {
    tile.device = status.device;
    tile.phase = status.phase;
    tile.receiver = status.receiver;
    // Comes before the switch so that Removed carries counts that include this event's totals.
    TakeCounts(tile, status);
    switch (kind) {
        case StationEventKind::Identified:
        case StationEventKind::Progress:
            // The next receiver is taken: the last one's outcome goes.
            tile.state = TileState::Updating;
            tile.reason = FailureReason::None;
            tile.message.clear();
            TakeProgress(tile, status.update);
            return;
        case StationEventKind::Completed:
        case StationEventKind::Failed: {
            const PortRunStatus& ended = status.last ? *status.last : status.update;
            TakeProgress(tile, ended);
            tile.seconds = ended.seconds;
            tile.reason = ended.reason;
            const bool passed = kind == StationEventKind::Completed;
            tile.state = passed ? TileState::Passed : TileState::Failed;
            tile.message = passed ? std::string() : FormatFailureMessage(ended);
            // Only Updating is turned; a phase that has already moved on, such as Stopped, is
            // kept.
            if (tile.phase == StationPhase::Updating) {
                // The event is told as the update ends, before the port turns to waiting for
                // the receiver to go.
                tile.phase = StationPhase::SwitchOff;
            }
            return;
        }
        case StationEventKind::OpenFailed:
            tile.state = TileState::OpenFailed;
            tile.message = status.openFailure;
            return;
        case StationEventKind::LogFailed:
            tile.state = TileState::LogFailed;
            tile.message = status.logError;
            return;
        case StationEventKind::Removed:
            if (!ShowsOutcome(tile.state)) {
                tile.state = TileState::Removed;
            }
            // The device may come back as a new port of the same name, counting from zero.
            CarryTileCounts(tile);
            return;
        case StationEventKind::Connecting:
        case StationEventKind::AwaitingDevice:
        case StationEventKind::Probing:
        case StationEventKind::ReceiverGone:
        case StationEventKind::HookFailed:  // the window runs no --on-result program
            // Passed and Failed outlast these events; other states, Removed and OpenFailed among
            // them, give way to the phase's.
            if (!ShowsOutcome(tile.state)) {
                tile.state = StateOfPhase(status.phase);
            }
            return;
    }
}

// Copies instead of adding, so a second call in a row changes nothing. An event of the ended
// station applied afterwards would count its totals twice.
void CarryTileCounts(TileView& tile) {
    tile.carried = tile.counts;
    tile.carriedBoards = tile.boards;
}
