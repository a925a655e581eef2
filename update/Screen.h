#pragma once
// The surface the update engine writes to: the update view's message list and progress bar, and
// the main frame's message boxes, caption and probe timer. The Qt window implements it on its
// widgets; tests and the headless front end record what is asked of it.
//
// Every call comes from the user-interface thread. ShowMessageBox is modal: it returns when the
// operator has dismissed the box, and the front end may run its event loop meanwhile, so engine
// code must expect to be re-entered from inside it.

#include <chrono>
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
    // A periodic tick delivered to CMainFrameState::OnTimer(id) on the user-interface thread.
    // Starting a running timer starts it afresh.
    virtual void StartTimer(int id, std::chrono::milliseconds period) = 0;
    virtual void StopTimer(int id) = 0;
};
