#pragma once
// SIGTERM, SIGHUP and SIGINT (a logout, `kill`, a service manager stopping the session, Ctrl+C
// in the terminal the window was started from) end a window program as closing its windows does:
// every window closes (the update window stops its session and releases its port; the station
// window ends every update in progress as interrupted and records it), and the program ends with
// 128 + the signal's number, as a shell reports a program ended by it. Shared by both windows.
//
// A signal handler may do next to nothing, so it only writes the signal's number to a pipe; a
// socket notifier on the pipe's other end brings it to the user-interface thread, where the
// windows are closed. One object per process, made on the user-interface thread once the
// application object exists (before the windows, so that no signal finds the port open and the
// handler missing); its destruction puts the previous handlers back.

#include <signal.h>
#include <QObject>
#include <QSocketNotifier>
#include <memory>
#include <optional>

class CQuitSignals final : public QObject {
public:
    CQuitSignals();
    ~CQuitSignals() override;
    CQuitSignals(const CQuitSignals&) = delete;
    CQuitSignals& operator=(const CQuitSignals&) = delete;

    // False when the pipe or a handler could not be set up (the signals then end the program
    // at once, by their default action).
    bool Installed() const { return installed_; }
    // The exit status a signal asked for, once one came. Start-up waits for the session in a
    // local event loop: a signal taken there cannot end the main loop, which has not begun, so
    // the program looks here before it enters that loop.
    std::optional<int> RequestedExit() const { return requestedExit_; }

private:
    void OnSignalPending();

    int pipe_[2] = {-1, -1};
    std::unique_ptr<QSocketNotifier> notifier_;
    struct sigaction oldTerm_ {};
    struct sigaction oldHangUp_ {};
    struct sigaction oldInterrupt_ {};
    bool installed_ = false;
    std::optional<int> requestedExit_;
};
