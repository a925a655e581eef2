#pragma once
// The surface the update engine writes to: the update view's message list and progress bar, and
// the main frame's message boxes, caption and probe timer; and the milestones of an update, for
// front ends that report them in their own words (the command line) or watch their time (the
// session's bounded waits). The session implements it and turns every call into an event;
// engine tests implement it with a recording screen.
//
// Every call comes from the thread that runs the engine. ShowMessageBox does not wait for the
// box: the engine carries on at once.

#include <chrono>
#include <cstdint>
#include <string>

enum class BoxIcon { None, Information, Error };

// The image and line speed chosen for a board code.
struct UpdateIdentity {
    std::string boardCode;    // as the receiver reported it, after normalisation
    bool normalised = false;  // the normalisation table rewrote it
    std::string label;        // the catalogue's model label
    char image = 0;           // 'A'..'N', or '*' for the two-part (dual-mode) update
    std::uint32_t baudRate = 0;
    std::uint32_t blocks = 0;  // block commands the transfer sends
    std::uint32_t bytes = 0;   // image bytes they carry
};

// How an update the engine started has ended, as far as the engine can tell.
enum class UpdateOutcome {
    Completed,        // the receiver took every block (and, for two parts, reported completion)
    UnknownBoard,     // the board code is not in the catalogue
    MissingResource,  // the two-part images are missing from the resource module
    SpeedFixed,       // the board needs a speed the port cannot be switched to (raw TCP)
};

class IScreen {
public:
    virtual ~IScreen() = default;

    // Message list: lines stay in the order appended; the current line is brought into sight and
    // never shown highlighted.
    virtual void AppendLine(const std::string& text) = 0;
    virtual void DeleteLine(int index) = 0;
    virtual int LineCount() const = 0;
    virtual void SetCurrentLine(int index) = 0;

    // Progress bar, range 0..maximum.
    virtual void SetProgressRange(std::uint32_t maximum) = 0;
    virtual void SetProgressPosition(std::uint32_t position) = 0;

    // Main frame.
    virtual void ShowMessageBox(const std::string& text, const std::string& caption,
                                BoxIcon icon) = 0;
    virtual void SetCaption(const std::string& text) = 0;
    // A periodic tick delivered to CMainFrameState::OnTimer(id) on the engine's thread.
    // Starting a running timer starts it afresh.
    virtual void StartTimer(int id, std::chrono::milliseconds period) = 0;
    virtual void StopTimer(int id) = 0;

    // Milestones of an update; a screen that only shows lines ignores them.
    virtual void OnUpdateStarted() {}
    virtual void OnUpdateIdentified(const UpdateIdentity& /*identity*/) {}
    // Block `block` (1-based) of the transfer went out, for image address `address`.
    virtual void OnBlockSent(std::uint32_t /*block*/, std::uint32_t /*address*/) {}
    // The last block of a two-part update is acknowledged; the completion reply is awaited.
    virtual void OnAwaitingCompletion() {}
    virtual void OnUpdateEnded(UpdateOutcome /*outcome*/) {}
};
