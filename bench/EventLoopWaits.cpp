/*
 * Waits inside a nested event loop, polling a condition by timer, so other events are still
 * handled in the meantime.
 */
#include "EventLoopWaits.h"

#include <QEventLoop>
#include <QTimer>

#include "app/MainFrame.h"

namespace {

constexpr std::chrono::seconds kConnectTimeout{10};

}  // namespace

bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds deadline) {
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, [&] {
        if (done()) {
            loop.quit();
        }
    });
    check.start(kModalPollInterval);
    QTimer::singleShot(deadline, &loop, &QEventLoop::quit);
    loop.exec();
    // Checked afresh, so a condition met just as the deadline fires still counts as success.
    return done();
}

bool Settle(CMainFrame& frame) {
    const std::uint64_t token = frame.RequestSync();
    return RunUntil([&] { return frame.SyncedTo() >= token; }, kConnectTimeout);
}
