#pragma once
// What a long-running command's main thread waits on: SIGINT and SIGTERM, which reach the main
// thread only (threads started between BlockForThreads and UnblockHere inherit a mask that
// blocks them, so no system call there is cut short), and a wake-up that a port's thread calls
// when it has news.
//
// A station may catch SIGHUP as well (CatchHangUp): as the terminal closing (a stop, as Ctrl+C),
// or as the request to reopen its log (a service's logrotate), which TakeHangUp reports once.
//
// One CStopSignals at a time per process.

#include <pthread.h>
#include <signal.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

class CStopSignals {
public:
    CStopSignals();
    ~CStopSignals();
    CStopSignals(const CStopSignals&) = delete;
    CStopSignals& operator=(const CStopSignals&) = delete;

    // SIGHUP is caught from now on: with `stops`, as a stop (Stopped); otherwise it is reported
    // by TakeHangUp. Before BlockForThreads, so that the threads block it too.
    void CatchHangUp(bool stops);

    void BlockForThreads();
    void UnblockHere();
    bool Stopped() const;
    // SIGINT and SIGTERM received so far: a second one asks a stop that waits to end at once.
    int StopCount() const;
    // Whether SIGHUP came (caught to reopen) since the last call.
    bool TakeHangUp();

private:
    struct sigaction oldInt_ {};
    struct sigaction oldTerm_ {};
    struct sigaction oldHangUp_ {};
    bool hangUpCaught_ = false;
    sigset_t set_{};
};

class CNewsWakeUp {
public:
    // Any thread; never blocks for long.
    void Notify();
    // Returns after `period`, or at once when Notify came since the last wait.
    void WaitFor(std::chrono::milliseconds period);

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool pending_ = false;
};
