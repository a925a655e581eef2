// velnor-screenshots: runs Velnor Update offscreen against the simulated receiver and saves
// pictures of its windows — the main window idle, mid-transfer and complete, the completion box,
// the Port dialog and the About box — for the documentation and for a look at the layout.
//
//   velnor-screenshots <output folder> [--chinese]
//
// It uses a temporary settings folder of its own, mapping COM1 to the simulator's
// pseudo-terminal; it never touches the operator's settings or a real serial port.

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QMessageBox>
#include <QProgressBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <stdexcept>

#include "app/FenroApp.h"
#include "app/MainFrame.h"
#include "app/ResourceIds.h"
#include "app/UpdateView.h"
#include "desktop/ScreenshotRun.h"
#include "sim/SimProcess.h"

namespace {

constexpr std::chrono::milliseconds kSettleTime{400};
constexpr std::chrono::milliseconds kModalPollInterval{50};
constexpr std::chrono::milliseconds kGiveUpAfter{120000};

class CScreenshots {
public:
    CScreenshots(QString folder, CFenroApp& app) : folder_(std::move(folder)), app_(app) {}

    void Save(QWidget* window, const char* name) {
        app_.MainFrame()->View()->FlushRepaint();
        const QString path = QDir(folder_).filePath(QString::fromLatin1(name) + ".png");
        if (!window->grab().save(path)) {
            std::fprintf(stderr, "velnor-screenshots: cannot write %s\n", qPrintable(path));
            failed_ = true;
            return;
        }
        std::printf("%s\n", qPrintable(path));
    }

    // Runs `command`; the first modal window it opens is saved as `name`, then closed.
    void RunModal(int command, const char* name) {
        QTimer poll;
        bool seen = false;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (modal == nullptr || seen) {
                return;
            }
            seen = true;
            QTimer::singleShot(kSettleTime, modal, [this, modal, name] {
                Save(modal, name);
                modal->close();
            });
        });
        poll.start(kModalPollInterval);
        app_.MainFrame()->Commands().Run(command);
    }

    // Runs events until the frame's session has acted on every command so far.
    void Settle() {
        CMainFrame* frame = app_.MainFrame();
        const std::uint64_t token = frame->RequestSync();
        QEventLoop loop;
        QTimer check;
        QObject::connect(&check, &QTimer::timeout, &loop, [&] {
            if (frame->SyncedTo() >= token) {
                loop.quit();
            }
        });
        check.start(kModalPollInterval);
        QTimer::singleShot(kGiveUpAfter, &loop, &QEventLoop::quit);
        loop.exec();
    }

    bool Failed() const { return failed_; }

private:
    QString folder_;
    CFenroApp& app_;
    bool failed_ = false;
};

}  // namespace

int main(int argc, char* argv[]) {
    QTemporaryDir settings;
    const std::optional<ScreenshotRun> run =
        PrepareScreenshotRun(argc, argv, "velnor-screenshots", settings);
    if (!run) {
        return 2;
    }
    QApplication application(argc, argv);
    const QString folder = run->folder;
    const bool chinese = run->chinese;

    std::unique_ptr<CSimProcess> sim;
    try {
        sim = std::make_unique<CSimProcess>(
            std::vector<std::string>{"--board", "1903", "--ignore-probes", "3"});
    } catch (const std::exception& error) {
        std::fprintf(stderr, "velnor-screenshots: %s\n", error.what());
        return 1;
    }
    {
        QSettings company(QStringLiteral("Dovrel"));
        company.setValue(QStringLiteral("Ports/COM1"), QString::fromStdString(sim->DevicePath()));
        QSettings profile(QStringLiteral("Dovrel"), QStringLiteral("Velnor Update"));
        profile.setValue(QStringLiteral("Dovrel/UI"), chinese ? 0 : 1);
    }

    CFenroApp app;
    if (!app.InitInstance()) {
        return 1;
    }
    CMainFrame* frame = app.MainFrame();
    CScreenshots shots(folder, app);
    const QString suffix = chinese ? QStringLiteral("-chs") : QString();
    const QByteArray idle = ("main-idle" + suffix).toLatin1();
    const QByteArray port = ("port-dialog" + suffix).toLatin1();
    const QByteArray about = ("about" + suffix).toLatin1();
    const QByteArray transfer = ("main-transfer" + suffix).toLatin1();
    const QByteArray complete = ("main-complete" + suffix).toLatin1();
    const QByteArray box = ("complete-box" + suffix).toLatin1();

    QProgressBar* bar = frame->View()->ProgressBar();
    bool transferSaved = false;
    QObject::connect(bar, &QProgressBar::valueChanged, [&](int value) {
        if (!transferSaved && bar->maximum() > 1 && value >= bar->maximum() / 2) {
            transferSaved = true;
            shots.Save(frame, transfer.constData());
        }
    });

    // Let the window settle, as an operator would see it after start.
    {
        QEventLoop settle;
        QTimer::singleShot(kSettleTime, &settle, &QEventLoop::quit);
        settle.exec();
    }
    shots.Settle();
    shots.Save(frame, idle.constData());
    frame->Commands().Run(kCmdBreakConnection);
    shots.Settle();
    shots.RunModal(kCmdSetup, port.constData());
    frame->Commands().Run(kCmdLink);
    shots.Settle();
    shots.RunModal(kCmdAbout, about.constData());

    // The completion box ends the run.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* done = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (done == nullptr || done->property("saved").toBool()) {
            return;
        }
        done->setProperty("saved", true);
        QTimer::singleShot(kSettleTime, done, [&, done] {
            shots.Save(frame, complete.constData());
            shots.Save(done, box.constData());
            done->accept();
            frame->close();
        });
    });
    poll.start(kModalPollInterval);
    QTimer::singleShot(kGiveUpAfter, frame, [&] {
        std::fprintf(stderr, "velnor-screenshots: the update did not complete\n");
        frame->close();
    });
    frame->Commands().Run(kCmdFirmwareUpdate);
    const int status = app.ExitInstance(QApplication::exec());
    sim->Stop();
    return status != 0 || shots.Failed() || !transferSaved ? 1 : 0;
}
