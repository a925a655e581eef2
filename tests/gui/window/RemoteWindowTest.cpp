// The window reaches a receiver behind a serial device server exactly as a local one: the Ports
// entry COM1 holds an rfc2217:// address of a ser2net that the test started on 127.0.0.1 in
// front of the simulated receiver.

#include <QTest>

#include "GuiTestSupport.h"
#include "Ser2NetProcess.h"
#include "app/FenroApp.h"
#include "app/MainFrame.h"
#include "app/ResourceIds.h"
#include "sim/SimProcess.h"

namespace {

constexpr std::chrono::milliseconds kUpdateTimeout{180000};

}  // namespace

class RemoteWindowTest : public QObject {
    Q_OBJECT

private slots:
    void init() {
        ClearAllSettings();
        WriteLanguage(QStringLiteral("1"));
    }

    void updateThroughAnRfc2217PortsEntry() {
        CSimProcess sim({"--board", "19s5", "--ignore-probes", "1"});
        CSer2NetProcess server({CSer2NetProcess::Accepter::Rfc2217, sim.DevicePath()});
        WritePorts({{1, QString::fromStdString(server.Address())}});
        const auto app = StartApp({});
        QVERIFY(app);
        CMainFrame& frame = *app->MainFrame();
        QCOMPARE(frame.windowTitle(), QStringLiteral("COM1"));
        // The start-up probe found the remote port free, so the Port dialog lists it.
        QCOMPARE(frame.PortNames(), std::vector<std::string>{"\\\\.\\COM1"});

        CModalCatcher catcher;
        QVERIFY(frame.Commands().Run(kCmdFirmwareUpdate));
        QVERIFY(Settle(frame));
        QVERIFY(WaitFor([&] { return catcher.Caught().size() == 1; }, kUpdateTimeout));
        QCOMPARE(catcher.Caught().back().text,
                 QStringLiteral("Firmware update complete.\r\nPlease turn off the receiver."));

        app->ExitInstance(0);
        server.Stop();
        const auto summary = CSimProcess::ParseSummary(sim.Stop());
        QCOMPARE(summary.at("transfers"), std::string("1"));
        QCOMPARE(summary.at("transfer.1.line_speeds"), std::string("115200"));
        QCOMPARE(summary.at("transfer.1.address_errors"), std::string("0"));
        QCOMPARE(summary.at("frames_bad_checksum"), std::string("0"));
    }
};

VELNOR_GUI_TEST_MAIN(RemoteWindowTest)
#include "RemoteWindowTest.moc"
