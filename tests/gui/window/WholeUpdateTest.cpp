// Whole updates through the real window against the simulated receiver on a pseudo-terminal:
// the operator gives Update, the receiver answers the probe with its board code, the image goes
// out block by block and the completion box ends the run. A second update appends below the
// first; the list is never emptied.

#include <QProgressBar>
#include <QTest>

#include "GuiTestSupport.h"
#include "app/FenroApp.h"
#include "app/MainFrame.h"
#include "app/MessageList.h"
#include "app/ResourceIds.h"
#include "app/UpdateView.h"
#include "sim/SimProcess.h"

namespace {

// Three minutes for one round, from the settled window to the completion box. Both rows share it,
// though the dual-mode row sends 11394 blocks and the normal one 615.
constexpr std::chrono::milliseconds kUpdateTimeout{180000};

const QString kHyphens = QStringLiteral("-----------------------------------------");

// Takes the rows from top to bottom as plain text, so a whole run can be compared in one step and
// printed when the wait for its box fails.
QStringList ListLines(CMainFrame& frame) {
    QStringList lines;
    const CMessageList& list = *frame.View()->MessageList();
    for (int i = 0; i < list.count(); ++i) {
        lines.append(list.item(i)->text());
    }
    return lines;
}

}  // namespace

class WholeUpdateTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this before each data row, so the settings are cleared and the language is
    // written again between the normal and the dual run.
    void init() {
        ClearAllSettings();
        WriteLanguage(QStringLiteral("1"));
    }

    void wholeUpdateTwice_data() {
        QTest::addColumn<QString>("board");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("blocks");
        QTest::addColumn<QStringList>("lines");
        // Both rows begin with these four lines. The first ends in a space that the later
        // separators lack, and the comparison is exact, so the space has to stay.
        const QStringList prompts{
            kHyphens + QLatin1Char(' '), QStringLiteral("Turn off the receiver."),
            QStringLiteral("Please wait for a moment..."), QStringLiteral("Turn on the receiver.")};
        // Four prompts and seven lines make 11 per round, so the list must hold 22 lines after the
        // second update.
        QTest::newRow("normal mode, board 1903")
            << "1903"
            << "normal"
            << "615"
            << prompts + QStringList{kHyphens,
                                     QStringLiteral("Begin to update PV8..."),
                                     QStringLiteral("Boot ID: 1903"),
                                     QStringLiteral("Address: DE00"),
                                     kHyphens,
                                     QStringLiteral("Firmware update complete."),
                                     QStringLiteral("Please turn off the receiver.")};
        // Twelve lines per round here: a progress line stands where the normal row has its second
        // separator, and the hyphens close the run instead.
        QTest::newRow("dual mode, board 1300")
            << "1300"
            << "dual"
            << "11394"
            << prompts + QStringList{kHyphens,
                                     QStringLiteral("Begin to update PV8R..."),
                                     QStringLiteral("Boot ID: 1300"),
                                     QStringLiteral("Address: FA280"),
                                     QStringLiteral("Updating firmware,please wait............."),
                                     QStringLiteral("Firmware update complete."),
                                     QStringLiteral("Please turn off the receiver."),
                                     kHyphens};
    }

    void wholeUpdateTwice() {
        QFETCH(QString, board);
        QFETCH(QString, mode);
        QFETCH(QString, blocks);
        QFETCH(QStringList, lines);
        // The simulator has to run first, because the port map needs the device path it reports.
        CSimProcess sim({"--board", board.toStdString(), "--ignore-probes", "2"});
        WritePorts({{1, QString::fromStdString(sim.DevicePath())}});
        const auto app = StartApp({});
        QVERIFY(app);
        CMainFrame& frame = *app->MainFrame();
        QCOMPARE(frame.windowTitle(), QStringLiteral("COM1"));
        const QProgressBar& bar = *frame.View()->ProgressBar();

        // Set up before the first command so that no completion box is missed. It lives through
        // both rounds, so the number of boxes caught equals the round just finished.
        CModalCatcher catcher;
        QStringList expected;
        for (std::size_t round = 1; round <= 2; ++round) {
            QVERIFY(frame.Commands().Run(kCmdFirmwareUpdate));
            QVERIFY(Settle(frame));
            // On a timeout the lines listed so far become the failure message and show how far the
            // update got.
            QVERIFY2(WaitFor([&] { return catcher.Caught().size() == round; }, kUpdateTimeout),
                     qPrintable(ListLines(frame).join(QLatin1Char('\n'))));
            // Grows instead of being replaced: a list emptied between the updates would match in
            // round 1 and fail in round 2.
            expected += lines;
            QCOMPARE(ListLines(frame), expected);
            QCOMPARE(bar.value(), bar.maximum());
            const CaughtWindow& box = catcher.Caught().back();
            QCOMPARE(box.text,
                     QStringLiteral("Firmware update complete.\r\nPlease turn off the receiver."));
            QCOMPARE(box.caption, QStringLiteral("Velnor Update"));
            QVERIFY(box.hadParent);
        }
        // The newest line is in sight; none is highlighted.
        const CMessageList& list = *frame.View()->MessageList();
        // Both rectangles are in viewport coordinates, and an overlap is enough, so a last row
        // that is partly cut off still counts as in sight.
        QVERIFY(
            list.viewport()->rect().intersects(list.visualItemRect(list.item(list.count() - 1))));
        QVERIFY(list.selectedItems().isEmpty());
        // Repaints held back during the transfer are let through again once it is over.
        QVERIFY(WaitFor([&] { return frame.View()->Form()->updatesEnabled(); },
                        std::chrono::seconds(1)));

        // The program leaves the port before the simulator is stopped, and the summary is read
        // only then, when both transfers are counted.
        app->ExitInstance(0);
        const auto summary = CSimProcess::ParseSummary(sim.Stop());
        QCOMPARE(summary.at("transfers"), std::string("2"));
        // The summary numbers its transfers from 1, giving keys such as "transfer.1.blocks".
        for (const char* transfer : {"transfer.1.", "transfer.2."}) {
            const std::string prefix(transfer);
            QCOMPARE(QString::fromStdString(summary.at(prefix + "mode")), mode);
            QCOMPARE(QString::fromStdString(summary.at(prefix + "blocks")), blocks);
            QCOMPARE(summary.at(prefix + "address_errors"), std::string("0"));
        }
        // This key has no transfer prefix, so one check covers both updates.
        QCOMPARE(summary.at("frames_bad_checksum"), std::string("0"));
    }
};

VELNOR_GUI_TEST_MAIN(WholeUpdateTest)
#include "WholeUpdateTest.moc"
