#pragma once
// The surface the transcript writes the window's words to: the update view's message list and
// progress bar, and the main frame's message boxes and caption. The session implements it and
// turns every call into an event for the front end; engine tests implement it with a recording
// screen.
//
// Every call comes from the thread that runs the engine. ShowMessageBox does not wait for the
// box: the conversation goes on while it is open, and the session holds it only behind a box
// whose step goes on after it, until the front end reports that box closed.

#include <cstdint>
#include <string>

enum class BoxIcon { None, Information, Error };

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
};
