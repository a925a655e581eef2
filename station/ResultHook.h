#pragma once
// A port's end-of-update program (`--on-result`): each record, once it is on the disk, goes to
// one run of the program (HookRun.h), one after another in the order given, on a thread of the
// hook's own, so that a slow or hanging program never holds the port's next receiver.
//
// A run that fails (a non-zero exit status, a signal, a program not found, a timeout) is told to
// `failed` with its words, from the hook's thread; so is a record that could not be handed over
// because kMostWaiting earlier records were still waiting for their runs, and so is each run that
// Cut ended or left undone. Nothing is dropped silently.
//
// Threads: Run, Cut and Join from any one thread; `failed` is called on the hook's thread and must
// not call back into the hook.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class CResultHook {
public:
    static constexpr std::size_t kMostWaiting = 16;

    // Why a run for receiver `receiver` failed.
    using Failed = std::function<void(std::uint64_t receiver, const std::string& failure)>;

    CResultHook(std::vector<std::string> argv, std::chrono::milliseconds wait, Failed failed);
    // Joins: the records still waiting are run first.
    ~CResultHook();
    CResultHook(const CResultHook&) = delete;
    CResultHook& operator=(const CResultHook&) = delete;

    // Hands `record` (JSON text, without a line end) to the next run. Returns at once.
    void Run(std::uint64_t receiver, const std::string& record);
    // Runs what is waiting, then ends the hook's thread. Bounded: each run by its wait.
    void Join();
    // For a stop that cannot wait: the run going is killed at once and the records still waiting
    // are not run (each told to `failed`), and so is any record handed over later. Returns at
    // once; Join then returns as soon as the killed run is reaped.
    void Cut();
    // Records handed over whose runs have not ended yet.
    std::size_t Due() const;

private:
    struct Job {
        std::uint64_t receiver;
        std::string input;
    };

    void Loop();

    const std::vector<std::string> argv_;
    const std::chrono::milliseconds wait_;
    const Failed failed_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> jobs_;
    bool running_ = false;  // a run is going
    bool ending_ = false;
    std::atomic<bool> cut_{false};
    std::thread thread_;
};
