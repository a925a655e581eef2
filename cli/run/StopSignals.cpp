/*
 * Records stop signals in two file-level variables that the handler writes and CStopSignals reads,
 * and pairs a flag with a condition variable so that news arriving before a wait is not lost.
 */
#include "cli/run/StopSignals.h"

namespace {

volatile sig_atomic_t stopSignal = 0;
volatile sig_atomic_t stopCount = 0;

extern "C" void OnStopSignal(int signal) {
    stopSignal = signal;
    stopCount = stopCount + 1;
}

}  // namespace

CStopSignals::CStopSignals() {
    // Cleared before the handlers go in, so a signal that arrives right after is not wiped out.
    stopSignal = 0;
    stopCount = 0;
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    // Each handler runs with both blocked, so that no count is lost between them.
    sigaddset(&action.sa_mask, SIGINT);
    sigaddset(&action.sa_mask, SIGTERM);
    sigaction(SIGINT, &action, &oldInt_);
    sigaction(SIGTERM, &action, &oldTerm_);
    sigemptyset(&set_);
    sigaddset(&set_, SIGINT);
    sigaddset(&set_, SIGTERM);
}

CStopSignals::~CStopSignals() {
    sigaction(SIGINT, &oldInt_, nullptr);
    sigaction(SIGTERM, &oldTerm_, nullptr);
}

void CStopSignals::BlockForThreads() {
    // Repeats of one signal sent while it is blocked merge into one, so StopCount can be lower
    // than the number sent.
    pthread_sigmask(SIG_BLOCK, &set_, nullptr);
}

void CStopSignals::UnblockHere() {
    pthread_sigmask(SIG_UNBLOCK, &set_, nullptr);
}

bool CStopSignals::Stopped() const {
    return stopSignal != 0;
}

int CStopSignals::StopCount() const {
    return stopCount;
}

void CNewsWakeUp::Notify() {
    {
        std::lock_guard hold(mutex_);
        pending_ = true;
    }
    changed_.notify_one();
}

void CNewsWakeUp::WaitFor(std::chrono::milliseconds period) {
    std::unique_lock hold(mutex_);
    changed_.wait_for(hold, period, [this] { return pending_; });
    pending_ = false;
}
