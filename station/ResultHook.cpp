#include "station/ResultHook.h"

#include <utility>

#include "station/HookRun.h"

CResultHook::CResultHook(std::vector<std::string> argv, std::chrono::milliseconds wait,
                         Failed failed)
    : argv_(std::move(argv)), wait_(wait), failed_(std::move(failed)) {}

CResultHook::~CResultHook() {
    Join();
}

void CResultHook::Run(std::uint64_t receiver, const std::string& record) {
    bool full = false;
    {
        std::lock_guard hold(mutex_);
        full = jobs_.size() >= kMostWaiting;
        if (!full) {
            jobs_.push_back({receiver, record + "\n"});
        }
        if (!full && !thread_.joinable()) {
            // Started with the first record, on the port's thread: it inherits that thread's
            // blocked signals, as the station's front ends want for every thread but theirs.
            thread_ = std::thread(&CResultHook::Loop, this);
        }
    }
    if (full) {
        // Runs that hang one after another: this record is not handed over, and it is said.
        failed_(receiver, "was not run: " + std::to_string(kMostWaiting) +
                              " earlier records are still waiting for theirs");
        return;
    }
    wake_.notify_one();
}

void CResultHook::Join() {
    {
        std::lock_guard hold(mutex_);
        ending_ = true;
    }
    wake_.notify_one();
    if (thread_.joinable()) {
        thread_.join();
    }
}

void CResultHook::Cut() {
    {
        std::lock_guard hold(mutex_);
        cut_ = true;
    }
    wake_.notify_one();
}

std::size_t CResultHook::Due() const {
    std::lock_guard hold(mutex_);
    return jobs_.size() + (running_ ? 1 : 0);
}

void CResultHook::Loop() {
    std::unique_lock hold(mutex_);
    for (;;) {
        wake_.wait(hold, [this] { return ending_ || !jobs_.empty(); });
        if (jobs_.empty()) {
            return;
        }
        Job job = std::move(jobs_.front());
        jobs_.pop_front();
        running_ = true;
        const bool cut = cut_;
        hold.unlock();
        const HookOutcome outcome = cut ? HookOutcome{"was not run: the station stopped first"}
                                        : RunHook(argv_, job.input, wait_, &cut_);
        if (!outcome.failure.empty()) {
            failed_(job.receiver, outcome.failure);
        }
        hold.lock();
        running_ = false;
    }
}
