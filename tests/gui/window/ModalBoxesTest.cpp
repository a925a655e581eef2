// The window's boxes against the simulated receiver on a pseudo-terminal. A box is modal but
// leaves the conversation running: a reply that comes while it is open is handled at once, its
// lines appear and the box it raises comes over the first. Only a step that goes on after its
// box waits for OK: after a failed speed change the transfer begins once the box is closed.
//
// The boxes stay open until the test closes them, top first, as the operator would.

#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <cerrno>
#include <memory>

#include "GuiTestSupport.h"
#include "app/FenroApp.h"
#include "app/MainFrame.h"
#include "app/MessageList.h"
#include "app/ResourceIds.h"
#include "app/UpdateView.h"
#include "serial/PortMap.h"
#include "serial/transport/TransportFactory.h"
#include "sim/SimProcess.h"
#include "update/engine/UpdateEngine.h"

namespace {

using namespace std::chrono_literals;

constexpr std::chrono::milliseconds kUpdateTimeout{180000};
// Far longer than the simulator's second before it acknowledges the last block again.
constexpr std::chrono::milliseconds kSecondBoxTimeout{20000};
constexpr int kBlocks1903 = 615;

const QString kCompletionBox =
    QStringLiteral("Firmware update complete.\r\nPlease turn off the receiver.");

QStringList ListLines(CMainFrame& frame) {
    QStringList lines;
    const CMessageList& list = *frame.View()->MessageList();
    for (int i = 0; i < list.count(); ++i) {
        lines.append(list.item(i)->text());
    }
    return lines;
}

// The boxes the window showed, left open, and the list as it stood when each came.
struct OpenBoxes {
    std::vector<QPointer<QWidget>> boxes;
    std::vector<QStringList> linesAtBox;
    // Closes the top box, as the operator's OK.
    void CloseTop() {
        QPointer<QWidget> top = boxes.back();
        boxes.pop_back();
        if (auto* box = qobject_cast<QMessageBox*>(top.data())) {
            box->accept();
        }
    }
};

// The real port of the Ports settings, whose change to the fast speed fails as a USB adapter's
// can; no pseudo-terminal refuses a speed.
class CFastSpeedRefusingLink final : public ITransport {
public:
    explicit CFastSpeedRefusingLink(std::unique_ptr<ITransport> real) : real_(std::move(real)) {}

    SerialOpenResult Open(std::int32_t portNumber, std::uint32_t baudRate, char parity,
                          int dataBits, int stopBits, int writeBufferSize) override {
        portNumber_ = portNumber;
        return real_->Open(portNumber, baudRate, parity, dataBits, stopBits, writeBufferSize);
    }
    bool StartWorkers() override { return real_->StartWorkers(); }
    int InputDescriptor() const override { return real_->InputDescriptor(); }
    void PullInput(bool hangUpSeen) override { real_->PullInput(hangUpSeen); }
    bool TakeDeviceLoss() override { return real_->TakeDeviceLoss(); }
    std::span<const std::uint8_t> Received() const override { return real_->Received(); }
    void Consume(std::size_t count) override { real_->Consume(count); }
    void SendBytes(const std::uint8_t* bytes, int length) override {
        real_->SendBytes(bytes, length);
    }
    std::optional<SpeedChangeFailure> SetBaudRate(std::uint32_t baudRate) override {
        if (baudRate != CUpdateEngine::kFastBaudRate) {
            return real_->SetBaudRate(baudRate);
        }
        SpeedChangeFailure failure;
        failure.baudRate = baudRate;
        failure.deviceStep = {DeviceStep::WriteLineState, EIO, portNumber_};
        return failure;
    }
    bool WaitUntilWritten(std::chrono::milliseconds limit) override {
        return real_->WaitUntilWritten(limit);
    }
    IQueuedWrites* QueuedWrites() override { return real_->QueuedWrites(); }

private:
    std::unique_ptr<ITransport> real_;
    std::int32_t portNumber_ = 0;
};

}  // namespace

class ModalBoxesTest : public QObject {
    Q_OBJECT

private slots:
    void init() {
        ClearAllSettings();
        WriteLanguage(QStringLiteral("1"));
    }

    // The receiver acknowledges the last block again a second after the completion: while the
    // first completion box is still open, the completion's lines come again and a second box
    // comes over the first.
    void aReplyWhileABoxIsOpenIsHandledAtOnce() {
        CSimProcess sim({"--board", "1903", "--ignore-probes", "2", "--extra-ack-after",
                         std::to_string(kBlocks1903)});
        WritePorts({{1, QString::fromStdString(sim.DevicePath())}});
        const auto app = StartApp({});
        QVERIFY(app);
        CMainFrame& frame = *app->MainFrame();

        OpenBoxes open;
        bool firstOpenUnderSecond = false;
        CModalCatcher catcher([&](QWidget* modal) {
            if (open.boxes.size() == 1) {
                firstOpenUnderSecond = open.boxes[0] != nullptr && open.boxes[0]->isVisible();
            }
            open.boxes.emplace_back(modal);
            open.linesAtBox.push_back(ListLines(frame));
        });
        QVERIFY(frame.Commands().Run(kCmdFirmwareUpdate));
        QVERIFY2(WaitFor([&] { return catcher.Caught().size() == 1; }, kUpdateTimeout),
                 qPrintable(ListLines(frame).join(QLatin1Char('\n'))));
        QVERIFY2(WaitFor([&] { return catcher.Caught().size() == 2; }, kSecondBoxTimeout),
                 "the second completion waited for the first box's OK");

        QVERIFY(firstOpenUnderSecond);
        QCOMPARE(QApplication::activeModalWidget(), open.boxes[1].data());
        QCOMPARE(catcher.Texts(), (std::vector<QString>{kCompletionBox, kCompletionBox}));
        const QStringList completion{QStringLiteral("-----------------------------------------"),
                                     QStringLiteral("Firmware update complete."),
                                     QStringLiteral("Please turn off the receiver.")};
        const QStringList& atFirst = open.linesAtBox[0];
        QCOMPARE(atFirst.mid(atFirst.size() - completion.size()), completion);
        // The second completion's lines were there when its box came, the first box still open.
        QCOMPARE(open.linesAtBox[1], atFirst + completion);

        open.CloseTop();
        open.CloseTop();
        QVERIFY(Settle(frame));
        QCOMPARE(ListLines(frame), atFirst + completion);
        QCOMPARE(catcher.Caught().size(), std::size_t{2});

        app->ExitInstance(0);
        const auto summary = CSimProcess::ParseSummary(sim.Stop());
        QCOMPARE(summary.at("transfers"), std::string("1"));
        QCOMPARE(summary.at("transfer.1.blocks"), std::to_string(kBlocks1903));
        QCOMPARE(summary.at("transfer.1.address_errors"), std::string("0"));
    }

    // A board that needs the fast speed, on a port that cannot be switched to it: the failure's
    // box comes first, and the transfer, which goes on after it, begins only after OK.
    void afterAFailedSpeedChangeTheTransferWaitsForOk() {
        CSimProcess sim({"--board", "62S3", "--ignore-probes", "2"});
        WritePorts({{1, QString::fromStdString(sim.DevicePath())}});
        CPortMap ports;
        ports.SetConfigured({{1, sim.DevicePath()}});
        CFenroApp::Options options = CFenroApp::DefaultOptions();
        options.libraryFolders = {};
        options.transports = [real = RealTransportMaker(ports)](std::int32_t port, int stop) {
            return std::make_unique<CFastSpeedRefusingLink>(real(port, stop));
        };
        CFenroApp app(options);
        QVERIFY(app.InitInstance());
        CMainFrame& frame = *app.MainFrame();
        QVERIFY(frame.IsConnected());

        OpenBoxes open;
        CModalCatcher catcher([&](QWidget* modal) {
            open.boxes.emplace_back(modal);
            open.linesAtBox.push_back(ListLines(frame));
        });
        QVERIFY(frame.Commands().Run(kCmdFirmwareUpdate));
        QVERIFY2(WaitFor([&] { return catcher.Caught().size() == 1; }, kUpdateTimeout),
                 qPrintable(ListLines(frame).join(QLatin1Char('\n'))));
        QCOMPARE(catcher.Caught()[0].caption, QStringLiteral("Application Error"));
        QVERIFY(catcher.Caught()[0].text.contains(QStringLiteral("SetCommState()")));
        const QString begin = QStringLiteral("Begin to update TM3Cm...");
        QVERIFY2(!open.linesAtBox[0].contains(begin),
                 qPrintable(open.linesAtBox[0].join(QLatin1Char('\n'))));

        open.CloseTop();
        QVERIFY2(WaitFor([&] { return catcher.Caught().size() == 2; }, kUpdateTimeout),
                 qPrintable(ListLines(frame).join(QLatin1Char('\n'))));
        QCOMPARE(catcher.Caught()[1].text, kCompletionBox);
        QCOMPARE(open.linesAtBox[1].mid(0, open.linesAtBox[0].size()), open.linesAtBox[0]);
        QCOMPARE(open.linesAtBox[1].value(open.linesAtBox[0].size() + 1), begin);
        open.CloseTop();

        app.ExitInstance(0);
        const auto summary = CSimProcess::ParseSummary(sim.Stop());
        QCOMPARE(summary.at("transfers"), std::string("1"));
        // The line kept the probe's speed.
        QCOMPARE(summary.at("transfer.1.line_speeds"), std::string("9600"));
        QCOMPARE(summary.at("transfer.1.address_errors"), std::string("0"));
    }
};

VELNOR_GUI_TEST_MAIN(ModalBoxesTest)
#include "ModalBoxesTest.moc"
