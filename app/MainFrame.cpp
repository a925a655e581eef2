#include "app/MainFrame.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QIcon>
#include <QLayout>
#include <QScreen>
#include <QTimer>
#include <QToolBar>
#include <algorithm>
#include <utility>
#include <variant>

#include "app/LinkSetupDlg.h"
#include "app/MainFrameBars.h"
#include "app/ResourceIds.h"
#include "app/ResourceModule.h"
#include "app/Settings.h"
#include "app/UpdateView.h"
#include "settings/FirmwareSettings.h"
#include "update/EngineTexts.h"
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

// Events that come once per block and only show their latest value: a run of them waiting in
// the queue folds into one each, so a slow window never holds a transfer's events in memory and
// applies a handful of events per batch, not a handful per block. BlockSent is among them: the
// window shows nothing for it, and the latest names the blocks before it.
bool FoldsInto(const SessionEvent& waiting, const SessionEvent& next) {
    if (waiting.index() != next.index()) {
        return false;
    }
    if (const auto* replaced = std::get_if<session::LineReplaced>(&next)) {
        return std::get<session::LineReplaced>(waiting).index == replaced->index;
    }
    return true;
}

// How far back a new per-block event looks for one to fold into: a block's own four.
constexpr std::size_t kFoldWindow = 4;

SessionOptions WindowSessionOptions(const CResourceModule& resources, const CPortMap& ports,
                                    const CImageSource& images) {
    SessionOptions options;
    options.images = &images;
    options.portMap = ports;
    options.monitorPortSetting = ReadMonitorPort();
    options.connectionLostFormat =
        resources.StringOr(kIdConnectionLostFormat, kConnectionLostFormat).toStdString();
    options.writeFailedFormat =
        resources.StringOr(kIdWriteFailedFormat, kWriteFailedFormat).toStdString();
    return options;
}

}  // namespace

CMainFrame::CMainFrame(const CResourceModule& resources, const ICommandTarget& application,
                       const QString& title, CPortMap ports, CImageSource& images,
                       SerialLinkFactory links)
    : QMainWindow(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                               Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                               Qt::WindowCloseButtonHint),
      resources_(resources),
      application_(application),
      ports_(std::move(ports)),
      commands_(std::make_unique<CCommandTable>(std::vector<const ICommandTarget*>{this})),
      firmware_(ReadFirmwareSettings(), images),
      session_(*this, WindowSessionOptions(resources, ports_, images), std::move(links)) {
    handlers_[kCmdLink] = {[this] { OnLink(); }, [this] { return OnUpdateLink(); }, {}};
    handlers_[kCmdBreakConnection] = {
        [this] { OnBreakConnection(); }, [this] { return OnUpdateBreakConnection(); }, {}};
    handlers_[kCmdSetup] = {[this] { OnSetup(); }, [this] { return OnUpdateSetup(); }, {}};
    handlers_[kCmdExit] = {[this] { OnExit(); }, {}, {}};

    setWindowTitle(title);
    applyTimer_.setSingleShot(true);
    connect(&applyTimer_, &QTimer::timeout, this, [this] { ApplySessionEvents(); });
}

CMainFrame::~CMainFrame() {
    // The session and its serial threads stop before anything else goes.
    StopSession();
    // The view and the actions refer to the command table: take them down while it exists.
    delete takeCentralWidget();
    view_ = nullptr;
    delete menuWidget();
    delete toolBar_;
    toolBar_ = nullptr;
}

bool CMainFrame::Create() {
    // Fixed outer size, a close box and a minimise box only: no maximise box, no sizing border.
    setFixedSize(kCreationWidth, kCreationHeight);
    setContextMenuPolicy(Qt::PreventContextMenu);
    setWindowIcon(resources_.Icon(kIdMainFrame));

    UpdateViewHost host{[this] { return OnUpdateFirmwareUpdate(); }, [this] { OnFirmwareUpdate(); },
                        [this](QSize formSize) { ShrinkToFit(formSize); }};
    auto* view = new CUpdateView(std::move(host), resources_, this);
    if (!view->IsCreated()) {
        delete view;
        return false;
    }
    view_ = view;
    setCentralWidget(view_);

    if (!AddMenuBar(*this, resources_, *commands_)) {
        return false;
    }
    toolBar_ = AddToolBar(*this, resources_, *commands_);
    if (toolBar_ == nullptr) {
        return false;
    }
    AddAccelerators(*this, resources_, *commands_);

    // The session finds the ports and connects by itself, on its own thread.
    session_.Start();

    SetMenuBitmaps(*this, resources_);
    CenterOnScreen();
    RefreshCommands();
    return true;
}

void CMainFrame::CenterOnScreen() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        return;
    }
    QRect placed(QPoint(0, 0), size());
    placed.moveCenter(screen->availableGeometry().center());
    move(placed.topLeft());
}

void CMainFrame::ShrinkToFit(QSize formSize) {
    if (QLayout* frameLayout = layout()) {
        frameLayout->activate();
    }
    const QSize client = view_ != nullptr ? view_->size() : QSize();
    const QSize around = size() - client;
    const QSize wanted = (formSize + around).boundedTo(size());
    const QPoint topLeft = pos();
    setFixedSize(wanted);
    move(topLeft);
}

const CommandHandler* CMainFrame::FindCommand(int id) const {
    if (const auto own = handlers_.find(id); own != handlers_.end()) {
        return &own->second;
    }
    if (view_ != nullptr) {
        if (const CommandHandler* handler = view_->FindCommand(id)) {
            return handler;
        }
    }
    return application_.FindCommand(id);
}

void CMainFrame::RefreshCommands() {
    commands_->Refresh();
}

void CMainFrame::OnLink() {
    session_.Link();
}

void CMainFrame::OnBreakConnection() {
    session_.BreakConnection();
}

void CMainFrame::OnSetup() {
    CLinkSetupDlg dialog(resources_, this);
    dialog.choice = {portNames_, unavailablePorts_, portNumber_,
                     [this](std::int32_t portNumber) { SetPortNumber(portNumber); }, ports_};
    dialog.exec();
}

void CMainFrame::OnExit() {
    close();
}

void CMainFrame::OnFirmwareUpdate() {
    // A configured firmware folder is checked before the Update is taken: one that fails is
    // shown in a box and nothing is sent. The built-in images need no check.
    if (OnUpdateFirmwareUpdate() && firmware_.UsesFolder()) {
        std::string problem;
        if (!firmware_.Prepare(problem)) {
            ShowFirmwareRefusal(problem);
            return;
        }
    }
    session_.Update();
}

void CMainFrame::SetPortNumber(std::int32_t portNumber) {
    session_.SetPortNumber(portNumber);
}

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
    if (ApplyScreenEvent(event, *this)) {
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

void CMainFrame::closeEvent(QCloseEvent* event) {
    // The window is gone for the operator: the port is released now, not at some later
    // destruction.
    StopSession();
    ApplySessionEvents();
    RefreshCommands();
    event->accept();
}

void CMainFrame::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    // The window has no maximise box, but a window manager may still offer to maximise it (a
    // double click on the title, a key): the fixed-size window stays as it is.
    constexpr Qt::WindowStates kLargerStates = Qt::WindowMaximized | Qt::WindowFullScreen;
    if (event->type() == QEvent::WindowStateChange && (windowState() & kLargerStates)) {
        setWindowState(windowState() & ~kLargerStates);
    }
}
