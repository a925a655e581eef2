// Start-up against a port that opens but whose settings cannot be applied: the "Application
// Error" box comes first, the window waits behind it for as long as the operator takes to read
// it, and then shows captioned with its port. The start-up wait's limit never runs out behind the
// open box.

#include <QDialog>
#include <QTest>
#include <QTimer>
#include <cerrno>
#include <memory>

#include "GuiTestSupport.h"
#include "app/FenroApp.h"
#include "app/MainFrame.h"
#include "serial/transport/Transport.h"

namespace {

using namespace std::chrono_literals;

// A port that opens and takes every frame, but whose line settings fail: no pseudo-terminal
// refuses its settings, a real adapter can.
class CUnconfigurableLink final : public ITransport {
public:
    SerialOpenResult Open(std::int32_t, std::uint32_t, char, int, int, int) override {
        SerialOpenResult result;
        result.opened = true;
        result.device = "/dev/velnor-test-unconfigurable";
        result.configurationFault = DeviceStepFailure{DeviceStep::WriteLineState, EIO, 1};
        return result;
    }
    bool StartWorkers() override { return true; }
    int InputDescriptor() const override { return -1; }
    void PullInput(bool) override {}
    bool TakeDeviceLoss() override { return false; }
    std::span<const std::uint8_t> Received() const override { return {}; }
    void Consume(std::size_t) override {}
    void SendBytes(const std::uint8_t*, int) override {}
    std::optional<SpeedChangeFailure> SetBaudRate(std::uint32_t) override {
        return std::nullopt;
    }
    bool WaitUntilWritten(std::chrono::milliseconds) override { return true; }
};

}  // namespace

class StartUpTest : public QObject {
    Q_OBJECT

private slots:
    void init() {
        ClearAllSettings();
        WriteLanguage(QStringLiteral("1"));
    }

    void configurationFailureBoxComesBeforeTheWindow() {
        CTestPty pty;
        WritePorts({{1, pty.SlavePath()}});
        WriteMonitorPort(QStringLiteral("COM1"));
        CFenroApp::Options options = CFenroApp::DefaultOptions();
        options.sessionStartLimit = 300ms;
        options.transports = [](std::int32_t, int) {
            return std::make_unique<CUnconfigurableLink>();
        };
        CFenroApp app(options);

        // The operator reads the box for longer than the start-up wait's limit, then gives OK.
        QString boxCaption;
        bool windowHiddenWhileBoxOpen = false;
        CModalCatcher catcher([&](QWidget* modal) {
            boxCaption = modal->windowTitle();
            QTimer::singleShot(1000ms, modal, [&app, &windowHiddenWhileBoxOpen, modal] {
                windowHiddenWhileBoxOpen =
                    app.MainFrame() == nullptr || !app.MainFrame()->isVisible();
                qobject_cast<QDialog*>(modal)->accept();
            });
        });
        QVERIFY(app.InitInstance());
        QVERIFY(WaitFor([&] { return app.MainFrame()->isVisible(); }, 10s));
        QCOMPARE(boxCaption, QStringLiteral("Application Error"));
        QVERIFY(windowHiddenWhileBoxOpen);
        QCOMPARE(app.MainFrame()->windowTitle(), QStringLiteral("COM1"));
        QVERIFY(app.MainFrame()->IsConnected());
        QCOMPARE(catcher.Caught().size(), std::size_t{1});
    }
};

VELNOR_GUI_TEST_MAIN(StartUpTest)
#include "StartUpTest.moc"
