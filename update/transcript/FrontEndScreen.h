#pragma once
// Where a front end shows the engine's events in the window's words: the update view's message
// list and progress bar, the frame's boxes and caption. The window implements it on its widgets,
// the headless front end on plain values; CFrontEndTranscript (FrontEndTranscript.h) is the one
// place that says which event changes what, so both show the same.
//
// Threads: CFrontEndTranscript calls the surface on whichever thread the front end applies its
// events on.

#include <cstdint>
#include <string>

#include "update/transcript/Screen.h"

// A box to show: when the operator closes it, the front end reports `id` acknowledged
// (CUpdateSession::BoxClosed).
struct FrontEndBox {
    int id = 0;
    std::string text;
    std::string caption;
    BoxIcon icon = BoxIcon::None;
};

class IFrontEndScreen {
public:
    virtual ~IFrontEndScreen() = default;

    // The message list. CFrontEndTranscript only deletes or replaces a line that exists.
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
    virtual void ShowBox(const FrontEndBox& box) = 0;
    virtual void SetCaption(const std::string& text) = 0;
};
