/*
 * Runs the real application inside a test, with settings kept in a temporary folder and
 * pseudo-terminals in place of serial devices. The environment object has to exist before the
 * application object and before settings are used, because it redirects both through environment
 * variables. A test then writes its ports and calls StartApp, which refuses to run without them
 * and returns once the session has settled. Waiting is done by running the Qt event loop, so
 * timers, including the one that answers modal windows, go on working meanwhile.
 */
#include "GuiTestSupport.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <QAction>
#include <QDialog>
#include <QEventLoop>
#include <QSettings>
#include <QTimer>
#include <stdexcept>

#include "app/FenroApp.h"
#include "app/MainFrame.h"
#include "settings/PortSettings.h"

namespace {

constexpr std::chrono::milliseconds kModalPollInterval{20};
constexpr std::chrono::milliseconds kWaitSlice{10};

}  // namespace

// The slave side can be opened by path only after grantpt and unlockpt have succeeded on the
// master. O_NOCTTY keeps the terminal from becoming the controlling one of the test process.
CTestPty::CTestPty() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
        throw std::runtime_error("cannot open a pseudo-terminal");
    }
    char name[128] = {};
    if (ptsname_r(master_, name, sizeof name) != 0) {
        throw std::runtime_error("cannot name the pseudo-terminal");
    }
    slavePath_ = QString::fromLocal8Bit(name);
}

CTestPty::~CTestPty() {
    if (master_ >= 0) {
        close(master_);
    }
}

// Qt reads the platform name when the application object is made, so a later change would have no
// effect. Without the redirected settings folder, ClearAllSettings would wipe the user's own
// settings.
CGuiTestEnvironment::CGuiTestEnvironment() {
    if (!configFolder_.isValid()) {
        throw std::runtime_error("cannot make a temporary settings folder");
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(configFolder_.path()));
}

// There are two stores, one for the whole organisation and one for the application. A lookup in
// the second falls back to the first, so clearing just one could leave old values visible.
void ClearAllSettings() {
    QSettings company(QStringLiteral("Dovrel"));
    company.clear();
    company.sync();
    QSettings profile(QStringLiteral("Dovrel"), QStringLiteral("Velnor Update"));
    profile.clear();
    profile.sync();
}

// The group is removed first so that ports from an earlier call do not linger. An entry {1, path}
// becomes the key Ports/COM1; an empty map writes no key at all.
void WritePorts(const std::map<int, QString>& ports) {
    QSettings company(QStringLiteral("Dovrel"));
    company.remove(QStringLiteral("Ports"));
    for (const auto& [number, path] : ports) {
        company.setValue(QStringLiteral("Ports/COM%1").arg(number), path);
    }
    company.sync();
}

void WriteMonitorPort(const QString& text) {
    QSettings company(QStringLiteral("Dovrel"));
    company.setValue(QStringLiteral("PortOfMonitor"), text);
    company.sync();
}

void WriteLanguage(const QString& value) {
    QSettings profile(QStringLiteral("Dovrel"), QStringLiteral("Velnor Update"));
    profile.setValue(QStringLiteral("Dovrel/UI"), value);
    profile.sync();
}

// Gives an empty string when no language has been stored.
QString StoredLanguage() {
    QSettings profile(QStringLiteral("Dovrel"), QStringLiteral("Velnor Update"));
    return profile.value(QStringLiteral("Dovrel/UI")).toString();
}

// A modal window's exec() runs an event loop of its own, in which this timer still fires. That is
// how a window gets answered while the code that opened it is blocked.
CModalCatcher::CModalCatcher(Handler handler) : handler_(std::move(handler)) {
    QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
    timer_.start(kModalPollInterval);
}

CModalCatcher::~CModalCatcher() {
    timer_.stop();
}

std::vector<QString> CModalCatcher::Texts() const {
    std::vector<QString> texts;
    for (const CaughtWindow& window : caught_) {
        texts.push_back(window.text);
    }
    return texts;
}

void CModalCatcher::Poll() {
    QWidget* modal = QApplication::activeModalWidget();
    // The property marks a window as handled, as the timer fires many times while it is open. It
    // is never taken off, so the same object shown again is not caught a second time.
    if (modal == nullptr || !modal->isVisible() || modal->property("velnorCaught").toBool()) {
        return;
    }
    modal->setProperty("velnorCaught", true);
    CaughtWindow window;
    window.className = QString::fromLatin1(modal->metaObject()->className());
    window.caption = modal->windowTitle();
    window.hadParent = modal->parentWidget() != nullptr;
    // Only message boxes have a text and an icon to copy; for other windows those two fields keep
    // their defaults.
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        window.text = box->text();
        window.icon = box->icon();
    }
    caught_.push_back(window);
    if (handler_) {
        // A handler takes over the answer completely, including closing the window. Without one a
        // dialog is accepted, and a modal window that is no QDialog stays open.
        handler_(modal);
    } else if (auto* dialog = qobject_cast<QDialog*>(modal)) {
        dialog->accept();
    }
}

bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    if (condition()) {
        return true;
    }
    // The event loop keeps running at full speed (a transfer answers in microseconds); the
    // condition is looked at every slice, and the loop sleeps in the kernel when idle.
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (condition()) {
            loop.quit();
        }
    });
    check.start(kWaitSlice);
    // Using the loop as the receiver drops this timer's call if the loop object is gone before the
    // timeout.
    QTimer::singleShot(timeout, &loop, &QEventLoop::quit);
    loop.exec();
    // Asked once more, so a condition met just before the timeout still counts. It must stay true
    // once met: one that holds only for a moment can end the loop and still give false here.
    return condition();
}

// The comparison is "at least" because a later request may have been served too: token 7 is
// satisfied by 8.
bool Settle(CMainFrame& frame) {
    const std::uint64_t token = frame.RequestSync();
    return WaitFor([&] { return frame.SyncedTo() >= token; }, std::chrono::seconds(10));
}

QString BuildLibraryFolder() {
    return QStringLiteral(VELNOR_BUILD_LIBRARY_DIR);
}

std::unique_ptr<CFenroApp> StartApp() {
    return StartApp(CFenroApp::DefaultOptions().libraryFolders);
}

std::unique_ptr<CFenroApp> StartApp(const std::vector<QString>& libraryFolders,
                                    const QString& builtInResourceRoot) {
    if (!ReadPortSettings().groupPresent) {
        QTest::qFail("the test wrote no Ports group: the real serial devices would be probed",
                     __FILE__, __LINE__);
        // qFail only records the failure and does not leave the function, so callers must check
        // for null before using the application.
        return nullptr;
    }
    CFenroApp::Options options = CFenroApp::DefaultOptions();
    options.libraryFolders = libraryFolders;
    if (!builtInResourceRoot.isEmpty()) {
        options.builtInResourceRoot = builtInResourceRoot;
    }
    auto app = std::make_unique<CFenroApp>(options);
    if (!app->InitInstance()) {
        return nullptr;
    }
    // The session connects on its own thread; tests start from the state it reached.
    if (!Settle(*app->MainFrame())) {
        QTest::qFail("the session did not settle after start-up", __FILE__, __LINE__);
        return nullptr;
    }
    return app;
}

// Sums up all live actions of one command: two enabled and one disabled give "mixed", and no live
// action gives "none". Actions already deleted show up as null pointers and are skipped.
QString CommandState(CMainFrame& frame, int command) {
    const auto& actions = frame.Commands().Actions(command);
    int enabled = 0;
    int disabled = 0;
    for (const QPointer<QAction>& action : actions) {
        if (action.isNull()) {
            continue;
        }
        (action->isEnabled() ? enabled : disabled) += 1;
    }
    if (enabled + disabled == 0) {
        return QStringLiteral("none");
    }
    if (enabled != 0 && disabled != 0) {
        return QStringLiteral("mixed");
    }
    return enabled != 0 ? QStringLiteral("enabled") : QStringLiteral("disabled");
}

bool CommandChecked(CMainFrame& frame, int command) {
    const auto& actions = frame.Commands().Actions(command);
    // Keeps a command without live actions from counting as checked; otherwise a single unchecked
    // action is enough for false.
    bool any = false;
    for (const QPointer<QAction>& action : actions) {
        if (action.isNull()) {
            continue;
        }
        if (!action->isChecked()) {
            return false;
        }
        any = true;
    }
    return any;
}
