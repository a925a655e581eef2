#pragma once
// SIGTERM, SIGHUP and SIGINT (a logout, `kill`, a service manager stopping the bench's session,
// Ctrl+C in the terminal the window was started from) close the station window as its close
// button does: every update in progress ends as interrupted and is recorded, then the program
// ends with 128 + the signal's number.
//
// The handler only writes the signal's number to a pipe; a socket notifier brings it to the
// user-interface thread. One object per process, made once the application object exists and
// before any port starts; its destruction puts the previous handlers back.

#include <signal.h>

#include <QObject>
#include <QSocketNotifier>
#include <memory>
#include <optional>

class CStationSignals final : public QObject {
public:
    CStationSignals();
    ~CStationSignals() override;
    CStationSignals(const CStationSignals&) = delete;
    CStationSignals& operator=(const CStationSignals&) = delete;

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
