#pragma once
// What a long-running command's main thread waits on: SIGINT and SIGTERM, which reach the main
// thread only (threads started between BlockForThreads and UnblockHere inherit a mask that
// blocks them, so no system call there is cut short), and a wake-up that a port's thread calls
// when it has news.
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

    void BlockForThreads();
    void UnblockHere();
    bool Stopped() const;
    // SIGINT and SIGTERM received so far: a second one asks a stop that waits to end at once.
    int StopCount() const;

private:
    struct sigaction oldInt_ {};
    struct sigaction oldTerm_ {};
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
