#pragma once
// What a station run as a systemd service (Type=notify) tells the service manager, through
// sd_notify: that it is ready, once its ports are started and its metrics are served; that it is
// alive, from the loop that keeps it going, at half the watchdog's interval (WatchdogSec=): a
// station whose loop hangs is killed and restarted; and that it is stopping. Started any other
// way (no NOTIFY_SOCKET), it tells nothing.
//
// Threads: the main thread only.

#include <chrono>

class CServiceNotices {
public:
    // Reads the watchdog's interval the manager gives this process (WATCHDOG_USEC), if any.
    CServiceNotices();

    // READY=1, once.
    void Ready();
    // WATCHDOG=1 when half the watchdog's interval has passed since the last; nothing without a
    // watchdog or once stopping.
    void Alive(std::chrono::steady_clock::time_point now);
    // STOPPING=1, once: the updates in progress are ending and their records being written.
    void Stopping();

    // The watchdog's interval; zero without one.
    std::chrono::microseconds Watchdog() const { return watchdog_; }

private:
    std::chrono::microseconds watchdog_{0};
    std::chrono::steady_clock::time_point lastAlive_{};
    bool ready_ = false;
    bool stopping_ = false;
};
