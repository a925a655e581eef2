#pragma once
// Where a front end shows the session's screen events: the update view's message list and
// progress bar, the frame's boxes and caption. The window implements it on its widgets, the
// headless front end on plain values; ApplyScreenEvent is the one place that says which event
// changes what, so both show the same.
//
// Threads: ApplyScreenEvent runs on whichever thread the front end applies its events on, and
// calls the surface there.

#include <cstdint>
#include <string>

#include "update/session/SessionEvents.h"

class IFrontEndScreen {
public:
    virtual ~IFrontEndScreen() = default;

    // The message list. ApplyScreenEvent only deletes or replaces a line that exists.
    virtual int LineCount() const = 0;
    virtual void AppendLine(const std::string& text) = 0;
    virtual void DeleteLine(int index) = 0;
    virtual void ReplaceLine(int index, const std::string& text) = 0;
    // Brings the line into sight; an index outside the list does nothing.
    virtual void SetCurrentLine(int index) = 0;

    // The progress bar, range 0..maximum.
    virtual void SetProgressRange(std::uint32_t maximum) = 0;
    virtual void SetProgressPosition(std::uint32_t position) = 0;

    // The frame. A box is reported closed to the session by its id (CUpdateSession::BoxClosed).
    virtual void ShowBox(const session::MessageBoxShown& box) = 0;
    virtual void SetCaption(const std::string& text) = 0;
};

// Shows `event` on `screen` when it is one of the screen's events (a line, the current line,
// the progress bar, a box, the caption) and returns true; returns false, having done nothing,
// for every other event.
bool ApplyScreenEvent(const SessionEvent& event, IFrontEndScreen& screen);
