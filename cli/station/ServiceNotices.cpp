/*
 * Sends sd_notify messages, with flags so that readiness and stopping are told once and the
 * watchdog message ends with stopping.
 */
#include "cli/station/ServiceNotices.h"

#include <systemd/sd-daemon.h>

#include <cstdint>

CServiceNotices::CServiceNotices() {
    std::uint64_t usec = 0;
    // Only when the watchdog is this process's (WATCHDOG_PID), not a parent's passed on.
    if (sd_watchdog_enabled(0, &usec) > 0) {
        watchdog_ = std::chrono::microseconds(usec);
    }
}

void CServiceNotices::Ready() {
    if (!ready_) {
        ready_ = true;
        sd_notify(0, "READY=1");
    }
}

void CServiceNotices::Alive(std::chrono::steady_clock::time_point now) {
    if (watchdog_.count() == 0 || stopping_) {
        return;
    }
    // A zero lastAlive_ means none was sent yet, so the first call sends at once; with a 30 s
    // watchdog the next goes out after 15 s.
    if (lastAlive_ == std::chrono::steady_clock::time_point{} ||
        now - lastAlive_ >= watchdog_ / 2) {
        lastAlive_ = now;
        sd_notify(0, "WATCHDOG=1");
    }
}

void CServiceNotices::Stopping() {
    if (!stopping_) {
        stopping_ = true;
        sd_notify(0, "STOPPING=1");
    }
}
