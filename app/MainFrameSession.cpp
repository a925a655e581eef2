// The window's side of its session: the session's events queued from its thread, folded while
// they wait, and applied on the UI thread at most once a repaint interval; the wait for the
// connect at start; syncs and the session's stop.

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QTimer>
#include <mutex>
#include <variant>

#include "app/MainFrame.h"
#include "update/session/EventVisit.h"

namespace {

// "The session has queued events": one posted at a time, however many events wait.
class CSessionEventsPosted final : public QEvent {
public:
    static QEvent::Type EventType() {
        static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
        return type;
    }
    CSessionEventsPosted() : QEvent(EventType()) {}
};

// The engine's block sent, after the first block: it rewrites the transfer's address line and
// sets the bar, so only the latest one waiting shows anything.
bool RewritesAddressLine(const SessionEvent& event) {
    const auto* reported = std::get_if<session::EngineReported>(&event);
    const auto* sent =
        reported != nullptr ? std::get_if<engine::BlockSent>(&reported->event) : nullptr;
    return sent != nullptr && sent->block > 1;
}

// Events that come once per block and only show their latest value: a run of them waiting in
// the queue folds into one each, so a slow window never holds a transfer's events in memory and
// applies a handful of events per batch, not a handful per block. The session's BlockSent is
// among them: the window shows nothing for it, and the latest names the blocks before it. The
// first block's appends the address line the later ones rewrite, so it is never folded away.
bool FoldsInto(const SessionEvent& waiting, const SessionEvent& next) {
    if (waiting.index() != next.index()) {
        return false;
    }
    if (std::holds_alternative<session::EngineReported>(next)) {
        return RewritesAddressLine(waiting) && RewritesAddressLine(next);
    }
    return true;
}

// How far back a new per-block event looks for one to fold into: a block's own two.
constexpr std::size_t kFoldWindow = 2;

}  // namespace

bool CMainFrame::WaitForSessionStart(std::chrono::milliseconds limit) {
    if (!started_) {
        QEventLoop loop;
        startWait_ = &loop;
        QTimer::singleShot(limit, &loop, &QEventLoop::quit);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
        startWait_ = nullptr;
    }
    if (!started_ && startBoxShown_) {
        // The connect raised a box, which the operator must be able to close; its outcome
        // follows the closing.
        QEventLoop boxLoop;
        QTimer limitAfterBox;
        limitAfterBox.setSingleShot(true);
        connect(&limitAfterBox, &QTimer::timeout, &boxLoop, &QEventLoop::quit);
        startWait_ = &boxLoop;
        startLimit_ = &limitAfterBox;
        startLimitLength_ = limit;
        boxLoop.exec();
        startWait_ = nullptr;
        startLimit_ = nullptr;
    }
    return started_;
}

std::uint64_t CMainFrame::RequestSync() {
    session_.Sync(++syncRequested_);
    return syncRequested_;
}

void CMainFrame::StopSession() {
    session_.Stop();
    session_.Join();
}

void CMainFrame::OnSessionEvent(const SessionEvent& event) {
    bool post = false;
    {
        std::lock_guard hold(inboxMutex_);
        bool folded = false;
        if (session::IsPerBlock(event)) {
            const std::size_t end = inbox_.size();
            for (std::size_t i = end;
                 i > 0 && end - i < kFoldWindow && session::IsPerBlock(inbox_[i - 1]); --i) {
                if (FoldsInto(inbox_[i - 1], event)) {
                    inbox_[i - 1] = event;
                    folded = true;
                    break;
                }
            }
        }
        if (!folded) {
            inbox_.push_back(event);
        }
        post = !drainPosted_;
        drainPosted_ = true;
    }
    if (post) {
        QCoreApplication::postEvent(this, new CSessionEventsPosted);
    }
}

void CMainFrame::ApplySessionEvents() {
    applyTimer_.stop();
    lastApplied_.start();
    std::vector<SessionEvent> events;
    {
        std::lock_guard hold(inboxMutex_);
        events.swap(inbox_);
        drainPosted_ = false;
    }
    for (const SessionEvent& event : events) {
        Apply(event);
    }
    if (!events.empty()) {
        RefreshCommands();
    }
}

std::size_t CMainFrame::SessionEventsWaiting() const {
    std::lock_guard hold(inboxMutex_);
    return inbox_.size();
}

void CMainFrame::Apply(const SessionEvent& event) {
    if (transcript_.Apply(event)) {
        return;
    }
    const session::Overloaded handle{
        [this](const session::PortsFound& e) {
            portNames_ = e.portNames;
            portNumber_ = e.portNumber;
            unavailablePorts_ = e.unavailable;
        },
        [this](const session::PortNumberSet& e) { portNumber_ = e.portNumber; },
        [this](const session::Connected&) { TakeConnectOutcome(true); },
        [this](const session::ConnectFailed&) { TakeConnectOutcome(false); },
        [this](const session::Disconnected&) { connected_ = false; },
        [this](const session::SyncReached& e) { syncedTo_ = e.token; },
        session::IgnoreOtherKinds{}};
    std::visit(handle, event);
}

// Any connect's outcome; the first one is how the connect at start went.
void CMainFrame::TakeConnectOutcome(bool connected) {
    connected_ = connected;
    started_ = true;
    if (startWait_ != nullptr) {
        startWait_->quit();
    }
}

bool CMainFrame::event(QEvent* event) {
    if (event->type() == CSessionEventsPosted::EventType()) {
        // A transfer reports every block; the window takes its news at most once a repaint
        // interval, so that its own work never competes with the line for the processor. What
        // waits meanwhile is folded (one address line, one bar position).
        const auto sinceLast = std::chrono::milliseconds(
            lastApplied_.isValid() ? lastApplied_.elapsed() : kEventInterval.count());
        if (sinceLast >= kEventInterval) {
            ApplySessionEvents();
        } else if (!applyTimer_.isActive()) {
            applyTimer_.start(kEventInterval - sinceLast);
        }
        return true;
    }
    return QMainWindow::event(event);
}
