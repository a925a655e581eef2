#include "app/MainFrame.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QShortcut>
#include <QTimerEvent>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>

#include "app/LinkSetupDlg.h"
#include "app/ResourceIds.h"
#include "app/ResourceModule.h"
#include "app/Settings.h"
#include "app/UpdateView.h"
#include "serial/SerialTexts.h"

namespace {

// The serial reader's "bytes received" notification, carried to the user-interface thread.
class CCommReceivedEvent final : public QEvent {
public:
    static QEvent::Type EventType() {
        static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
        return type;
    }

    CCommReceivedEvent(std::uint32_t byteCount, std::int32_t portNumber)
        : QEvent(EventType()), byteCount_(byteCount), portNumber_(portNumber) {}

    std::uint32_t ByteCount() const { return byteCount_; }
    std::int32_t PortNumber() const { return portNumber_; }

private:
    std::uint32_t byteCount_;
    std::int32_t portNumber_;
};

// Menu bar popup and item positions of the three menu bitmaps.
constexpr int kConnectPopup = 0;
constexpr int kLinkItem = 0;
constexpr int kBreakConnectionItem = 1;
constexpr int kHelpPopup = 2;
constexpr int kAboutItem = 0;

QMessageBox::Icon ToQtIcon(BoxIcon icon) {
    switch (icon) {
        case BoxIcon::None:
            return QMessageBox::NoIcon;
        case BoxIcon::Information:
            return QMessageBox::Information;
        case BoxIcon::Error:
            return QMessageBox::Critical;
    }
    return QMessageBox::NoIcon;
}

void AddMenuItems(QMenu* menu, const std::vector<MenuItem>& items, CCommandTable& commands) {
    for (const MenuItem& item : items) {
        switch (item.kind) {
            case MenuItem::Kind::Separator:
                menu->addSeparator();
                break;
            case MenuItem::Kind::Popup:
                AddMenuItems(menu->addMenu(item.text), item.items, commands);
                break;
            case MenuItem::Kind::Command:
                commands.Bind(item.command, menu->addAction(item.text));
                break;
        }
    }
}

}  // namespace

CMainFrame::CMainFrame(const CResourceModule& resources, const ICommandTarget& application,
                       const QString& title)
    : QMainWindow(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                               Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                               Qt::WindowCloseButtonHint),
      resources_(resources),
      application_(application),
      state_(*this, *this),
      commands_(std::make_unique<CCommandTable>(std::vector<const ICommandTarget*>{this})) {
    handlers_[kCmdLink] = {[this] { OnLink(); }, [this] { return state_.OnUpdateLink(); }, {}};
    handlers_[kCmdBreakConnection] = {
        [this] { OnBreakConnection(); }, [this] { return state_.OnUpdateBreakConnection(); }, {}};
    handlers_[kCmdSetup] = {[this] { OnSetup(); }, [this] { return state_.OnUpdateSetup(); }, {}};
    handlers_[kCmdExit] = {[this] { OnExit(); }, {}, {}};

    setWindowTitle(title);
    state_.Initialise(ReadMonitorPort());
}

CMainFrame::~CMainFrame() {
    // The serial threads stop before anything else goes; no notification can arrive after this.
    state_.DisconnectPort();
    for (auto& [id, timer] : timers_) {
        timer.stop();
    }
    // The view and the actions refer to the state and the command table: take them down while
    // both still exist.
    state_.SetActiveView(nullptr);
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

    auto* view = new CUpdateView(*this, resources_, this);
    if (!view->IsCreated()) {
        delete view;
        return false;
    }
    view_ = view;
    setCentralWidget(view_);

    if (!CreateMenuBar() || !CreateToolBar()) {
        return false;
    }
    CreateAccelerators();

    state_.ConnectPort();

    SetMenuBitmap(kConnectPopup, kLinkItem, kIdLinkMenuBitmap);
    SetMenuBitmap(kConnectPopup, kBreakConnectionItem, kIdBreakMenuBitmap);
    SetMenuBitmap(kHelpPopup, kAboutItem, kIdAboutMenuBitmap);
    CenterOnScreen();
    RefreshCommands();
    return true;
}

bool CMainFrame::CreateMenuBar() {
    const auto menu = resources_.Menu(kIdMainFrame);
    if (!menu) {
        return false;
    }
    QMenuBar* bar = menuBar();
    for (const MenuItem& item : menu->items) {
        switch (item.kind) {
            case MenuItem::Kind::Separator:
                bar->addSeparator();
                break;
            case MenuItem::Kind::Popup: {
                QMenu* popup = bar->addMenu(item.text);
                AddMenuItems(popup, item.items, *commands_);
                break;
            }
            case MenuItem::Kind::Command:
                commands_->Bind(item.command, bar->addAction(item.text));
                break;
        }
    }
    // The rules are asked again whenever a menu opens, as well as after every event.
    for (QMenu* popup : bar->findChildren<QMenu*>()) {
        connect(popup, &QMenu::aboutToShow, this, [this] { RefreshCommands(); });
    }
    return true;
}

void CMainFrame::CreateAccelerators() {
    const auto table = resources_.Accelerators(kIdMainFrame);
    if (!table) {
        return;
    }
    for (const Accelerator& accelerator : table->entries) {
        auto* shortcut = new QShortcut(accelerator.key, this);
        shortcut->setContext(Qt::WindowShortcut);
        const int command = accelerator.command;
        connect(shortcut, &QShortcut::activated, this,
                [this, command] { commands_->Run(command); });
    }
}

bool CMainFrame::CreateToolBar() {
    const auto layout = resources_.ToolBar(kIdMainFrame);
    if (!layout) {
        return false;
    }
    const QImage strip = resources_.BitmapImage(layout->bitmap);
    const auto images = static_cast<int>(
        std::count_if(layout->buttons.begin(), layout->buttons.end(),
                      [](int command) { return command != ToolBarTemplate::kSeparator; }));
    if (strip.isNull() || strip.width() < images * layout->imageSize.width() ||
        strip.height() < layout->imageSize.height()) {
        return false;
    }

    auto* toolBar = new QToolBar(this);
    toolBar->setObjectName(QString::number(kToolBarControlId));
    toolBar->setMovable(true);
    toolBar->setAllowedAreas(Qt::AllToolBarAreas);
    toolBar->setIconSize(layout->imageSize);
    toolBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    int image = 0;
    for (const int command : layout->buttons) {
        if (command == ToolBarTemplate::kSeparator) {
            toolBar->addSeparator();
            continue;
        }
        const QImage picture = strip.copy(image * layout->imageSize.width(), 0,
                                          layout->imageSize.width(), layout->imageSize.height());
        ++image;
        auto* action =
            new QAction(QIcon(QPixmap::fromImage(picture)), resources_.ToolTip(command), toolBar);
        action->setToolTip(resources_.ToolTip(command));
        toolBar->addAction(action);
        if (auto* button = qobject_cast<QToolButton*>(toolBar->widgetForAction(action))) {
            button->setAutoRaise(true);
            button->setFixedSize(layout->buttonSize);
        }
        commands_->Bind(command, action);
    }
    addToolBar(Qt::TopToolBarArea, toolBar);
    toolBar->show();
    toolBar_ = toolBar;
    return true;
}

void CMainFrame::SetMenuBitmap(int popup, int item, int bitmapId) {
    const QList<QAction*> entries = menuBar()->actions();
    if (popup >= entries.size() || entries[popup]->menu() == nullptr) {
        return;
    }
    const QList<QAction*> items = entries[popup]->menu()->actions();
    if (item >= items.size()) {
        return;
    }
    const QPixmap bitmap = resources_.Bitmap(bitmapId);
    if (!bitmap.isNull()) {
        items[item]->setIcon(QIcon(bitmap));
    }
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
    if (state_.OnUpdateLink()) {
        state_.OnLink();
    }
}

void CMainFrame::OnBreakConnection() {
    if (state_.OnUpdateBreakConnection()) {
        state_.OnBreakConnection();
    }
}

void CMainFrame::OnSetup() {
    if (!state_.OnUpdateSetup()) {
        return;
    }
    CLinkSetupDlg dialog(resources_, this);
    dialog.mainFrame = &state_;
    dialog.exec();
}

void CMainFrame::OnExit() {
    close();
}

void CMainFrame::AppendLine(const std::string& text) {
    if (view_ != nullptr) {
        view_->AppendLine(QString::fromStdString(text));
    }
}

void CMainFrame::DeleteLine(int index) {
    if (view_ != nullptr) {
        view_->DeleteLine(index);
    }
}

int CMainFrame::LineCount() const {
    return view_ != nullptr ? view_->LineCount() : 0;
}

void CMainFrame::SetCurrentLine(int index) {
    if (view_ != nullptr) {
        view_->SetCurrentLine(index);
    }
}

void CMainFrame::SetProgressRange(std::uint32_t maximum) {
    if (view_ != nullptr) {
        view_->SetProgressRange(maximum);
    }
}

void CMainFrame::SetProgressPosition(std::uint32_t position) {
    if (view_ != nullptr) {
        view_->SetProgressPosition(position);
    }
}

void CMainFrame::ShowMessageBox(const std::string& text, const std::string& caption, BoxIcon icon) {
    QMessageBox box(ToQtIcon(icon), QString::fromStdString(caption), QString::fromStdString(text),
                    QMessageBox::Ok, this);
    box.exec();
    RefreshCommands();
}

void CMainFrame::SetCaption(const std::string& text) {
    setWindowTitle(QString::fromStdString(text));
    RefreshCommands();
}

void CMainFrame::StartTimer(int id, std::chrono::milliseconds period) {
    timers_[id].start(static_cast<int>(period.count()), Qt::PreciseTimer, this);
}

void CMainFrame::StopTimer(int id) {
    if (const auto found = timers_.find(id); found != timers_.end()) {
        found->second.stop();
    }
}

void CMainFrame::PostCommReceived(std::uint32_t byteCount, std::int32_t portNumber) {
    QCoreApplication::postEvent(this, new CCommReceivedEvent(byteCount, portNumber));
}

void CMainFrame::ShowCommFailure(const std::string& text) {
    // Owned by no window, as device failures have always been shown.
    QMessageBox box(QMessageBox::Critical,
                    QString::fromUtf8(kCommFailureCaption.data(), kCommFailureCaption.size()),
                    QString::fromStdString(text), QMessageBox::Ok);
    box.exec();
    RefreshCommands();
}

bool CMainFrame::event(QEvent* event) {
    if (event->type() == CCommReceivedEvent::EventType()) {
        const auto* received = static_cast<CCommReceivedEvent*>(event);
        state_.OnCommReceived(received->ByteCount(), received->PortNumber());
        RefreshCommands();
        return true;
    }
    return QMainWindow::event(event);
}

void CMainFrame::timerEvent(QTimerEvent* event) {
    for (const auto& [id, timer] : timers_) {
        if (timer.timerId() == event->timerId()) {
            const int tickId = id;
            state_.OnTimer(tickId);
            RefreshCommands();
            return;
        }
    }
    QMainWindow::timerEvent(event);
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    // The window is gone for the operator: the port is released now, not at some later
    // destruction.
    state_.DisconnectPort();
    for (auto& [id, timer] : timers_) {
        timer.stop();
    }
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
