#pragma once
// What one port's tile shows, kept from the station's events: a plain value the tile is drawn
// from. Pure; the user-interface thread owns it.
//
// The outcome of a receiver's update (PASS or FAIL) stays on the tile through the wait for that
// receiver to go away and for the next one, so that an operator who looks up late still sees
// it; it goes when the next receiver answers (its update starts).
//
// The counts are the port's over the whole session: a port stopped and started again runs in a
// new station, and what the earlier one counted is carried on.

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "station/StationPort.h"

enum class TileState {
    Idle,        // not started (or stopped before anything happened)
    Connecting,  // the port is being opened
    DeviceAway,  // its device is not there
    Waiting,     // probing: waiting for a receiver
    Updating,    // a receiver answered; blocks going out
    Passed,      // the last receiver has its image
    Failed,      // the last receiver's update failed or was interrupted
    OpenFailed,  // the port cannot be opened: it stopped
    LogFailed,   // the record could not be written: the port stopped
    Removed,     // a watched device gone for good
};

struct TileCounts {
    std::uint64_t completed = 0;
    std::uint64_t failed = 0;
    std::uint64_t interrupted = 0;
};

struct TileView {
    std::string port;
    std::string device;
    bool watched = false;
    bool running = false;  // its station runs
    TileState state = TileState::Idle;
    StationPhase phase = StationPhase::Connecting;  // what the port does now
    std::uint64_t receiver = 0;
    // The update in progress, or the one the outcome is about.
    std::string board;  // made safe to print; "-" before one came
    std::string image;  // "H", "dual", "-"
    unsigned percent = 0;
    std::optional<double> secondsLeft;
    bool awaitsCompletion = false;  // every block out; the receiver programs its flash
    double seconds = 0;             // how long the ended update took
    FailureReason reason = FailureReason::None;
    std::string message;  // what went wrong and what to do (FormatFailureMessage, open failure)
    TileCounts counts;    // over the session
    std::map<std::string, StationBoardTally> boards;  // over the session, by board code

    // The counts of stations of this port that have ended, carried on.
    TileCounts carried;
    std::map<std::string, StationBoardTally> carriedBoards;
};

// Takes one event of the tile's port.
void ApplyTileEvent(TileView& tile, StationEventKind kind, const StationPortStatus& status);
// The port's station has ended: its counts are carried on into the next one.
void CarryTileCounts(TileView& tile);
// Adds `from` into `into`, board by board.
void AddBoardTallies(std::map<std::string, StationBoardTally>& into,
                     const std::map<std::string, StationBoardTally>& from);
