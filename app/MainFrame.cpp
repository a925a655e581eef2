#include "app/MainFrame.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QLayout>
#include <QScreen>
#include <QTimer>
#include <QToolBar>
#include <algorithm>
#include <utility>

#include "app/LinkSetupDlg.h"
#include "app/MainFrameBars.h"
#include "app/ResourceIds.h"
#include "app/ResourceModule.h"
#include "app/Settings.h"
#include "app/UpdateView.h"
#include "settings/FirmwareSettings.h"
#include "update/transcript/EngineTexts.h"

namespace {

SessionOptions WindowSessionOptions(const CPortMap& ports, const CImageSource& images) {
    SessionOptions options;
    options.images = &images;
    options.portMap = ports;
    options.monitorPortSetting = ReadMonitorPort();
    options.keepProcessorWhileTransferring = true;
    return options;
}

// The list lines the window gives in its own language.
TranscriptTexts WindowTranscriptTexts(const CResourceModule& resources) {
    return {resources.StringOr(kIdConnectionLostFormat, kConnectionLostFormat).toStdString(),
            resources.StringOr(kIdWriteFailedFormat, kWriteFailedFormat).toStdString()};
}

}  // namespace

CMainFrame::CMainFrame(const CResourceModule& resources, const ICommandTarget& application,
                       const QString& title, CPortMap ports, CImageSource& images,
                       TransportMaker transports)
    : QMainWindow(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                               Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                               Qt::WindowCloseButtonHint),
      resources_(resources),
      application_(application),
      ports_(std::move(ports)),
      commands_(std::make_unique<CCommandTable>(std::vector<const ICommandTarget*>{this})),
      firmware_(ReadFirmwareSettings(), images),
      transcript_(*this, WindowTranscriptTexts(resources)),
      session_(*this, WindowSessionOptions(ports_, images), std::move(transports)) {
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
