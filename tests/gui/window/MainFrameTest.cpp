// The main frame on the real classes: the port taken from PortOfMonitor, the start with and
// without a usable port, the enable rules on every menu item, toolbar button and key, the
// caption, the fixed-size window and the update view's form.

#include <QAction>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QScrollBar>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include "GuiTestSupport.h"
#include "app/FenroApp.h"
#include "app/MainFrame.h"
#include "app/MessageList.h"
#include "app/ResourceIds.h"
#include "app/ResourceModule.h"
#include "app/UpdateView.h"
#include "serial/PortMap.h"

namespace {

// A command target that supplies nothing: each lookup returns null, whatever the id. It lets a
// test build the frame without the application object.
class CNoCommands final : public ICommandTarget {
public:
    const CommandHandler* FindCommand(int) const override { return nullptr; }
};

}  // namespace

// Tests come in two setups. The first two build a CMainFrame directly over a CPortMap and call
// Create themselves, so they can look at the frame before and after the session reports. The
// others store the ports in the settings and start the whole application with StartApp. Session
// results reach the frame as events, so a test runs Settle after a command before it reads the
// caption or the connection state.
class MainFrameTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function and again before each data row, so a port
    // stored by one row is gone when the next begins. The "missing" row depends on that.
    void init() {
        ClearAllSettings();
        WriteLanguage(QStringLiteral("1"));
    }

    // Each row gives whether the setting is written at all, its text, and the port the frame must
    // end up with. Numbers 1 to 255 after an exact "COM" are taken; whatever cannot be read that
    // way falls back to port 1.
    void portFromMonitorSetting_data() {
        QTest::addColumn<bool>("stored");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("port");
        QTest::newRow("COM3") << true << "COM3" << 3;
        QTest::newRow("COM255") << true << "COM255" << 255;
        QTest::newRow("COM256") << true << "COM256" << 1;
        QTest::newRow("COM0") << true << "COM0" << 1;
        QTest::newRow("lower-case com3") << true << "com3" << 1;
        // Reading stops at the first character that is not a digit, so the trailing letter costs
        // nothing and 12 stands. Text before "COM", as in the next row, does lose the number.
        QTest::newRow("COM12 and a letter") << true << "COM12x" << 12;
        QTest::newRow("one character before COM7") << true << "xCOM7" << 1;
        QTest::newRow("empty") << true << "" << 1;
        QTest::newRow("missing") << false << "" << 1;
        // 4 + 96 makes 100 characters: 200 bytes in UTF-16, 202 with a terminating null. Trailing
        // text alone is harmless, as COM12x shows, so only the length turns the expected port from
        // 5 into 1.
        QTest::newRow("over 200 bytes reads as empty")
            << true << QStringLiteral("COM5") + QString(96, QLatin1Char('x')) << 1;
    }

    void portFromMonitorSetting() {
        QFETCH(bool, stored);
        QFETCH(QString, text);
        QFETCH(int, port);
        CTestPty pty;
        CPortMap ports;
        // Only COM1 is mapped to a device. That makes the connection itself a check on the chosen
        // port: the fallback to 1 connects, while 3, 12 and 255 have nothing to open.
        ports.SetConfigured({{1, pty.SlavePath().toStdString()}});
        if (stored) {
            WriteMonitorPort(text);
        }
        CNoCommands none;
        CImageSource images;
        // Declared last and so destroyed first, while the port map, the images, the command target
        // and the pseudo-terminal still exist.
        CMainFrame frame(BuiltInResources(), none, QStringLiteral("Ostrel"), ports, images);
        QCOMPARE(frame.windowTitle(), QStringLiteral("Ostrel"));
        QVERIFY(!frame.IsConnected());
        // The session starts with the window and connects to the stored port, if it exists.
        QVERIFY(frame.Create());
        QVERIFY(Settle(frame));
        QCOMPARE(frame.PortNumber(), port);
        // The list holds the ports that can be used, not the one chosen, so it is the same in each
        // row, even where the session tried COM3 or COM255.
        QCOMPARE(frame.PortNames(), std::vector<std::string>{"\\\\.\\COM1"});
        QCOMPARE(frame.IsConnected(), port == 1);
    }

    // Checks the gap between Create and the first session event. Nothing before the wait may run
    // the event loop, or the session's report could be applied and the early checks would see the
    // later state.
    void nothingBeforeTheSessionReports() {
        CTestPty pty;
        CPortMap ports;
        ports.SetConfigured({{1, pty.SlavePath().toStdString()}});
        CNoCommands none;
        CImageSource images;
        CMainFrame frame(BuiltInResources(), none, QStringLiteral("Ostrel"), ports, images);
        QVERIFY(frame.Create());
        // The session runs, but none of its events has been applied yet.
        QVERIFY(!frame.SessionStarted());
        QVERIFY(!frame.isVisible());
        // Even Link and Setup are off here, unlike after a failed connect, where both are enabled:
        // until the session reports, the frame does not know which of the two states applies.
        for (const int command : {kCmdLink, kCmdSetup, kCmdBreakConnection, kCmdFirmwareUpdate}) {
            QCOMPARE(CommandState(frame, command), QStringLiteral("disabled"));
            QVERIFY(!frame.Commands().Run(command));
        }
        QVERIFY(frame.WaitForSessionStart(std::chrono::seconds(10)));
        QCOMPARE(frame.windowTitle(), QStringLiteral("COM1"));
        QCOMPARE(CommandState(frame, kCmdLink), QStringLiteral("disabled"));
        QCOMPARE(CommandState(frame, kCmdBreakConnection), QStringLiteral("enabled"));
    }

    void startWithAMappedPort() {
        CTestPty pty;
        WritePorts({{1, pty.SlavePath()}});
        const auto app = StartApp({});
        QVERIFY(app);
        CMainFrame& frame = *app->MainFrame();
        QVERIFY(frame.isVisible());
        // Shown only once the session has said how its connect went.
        QVERIFY(frame.SessionStarted());
        QCOMPARE(frame.windowTitle(), QStringLiteral("COM1"));
        QCOMPARE(CommandState(frame, kCmdLink), QStringLiteral("disabled"));
        QCOMPARE(CommandState(frame, kCmdSetup), QStringLiteral("disabled"));
        QCOMPARE(CommandState(frame, kCmdBreakConnection), QStringLiteral("enabled"));
        QCOMPARE(CommandState(frame, kCmdFirmwareUpdate), QStringLiteral("enabled"));
        QCOMPARE(CommandState(frame, kCmdExit), QStringLiteral("enabled"));
        QCOMPARE(CommandState(frame, kCmdAbout), QStringLiteral("enabled"));
    }

    void startWithNoUsablePort() {
        QTemporaryDir folder;
        // The temporary folder is new and empty, so this path cannot exist. COM1 has an entry in
        // the settings but no device behind it, which is a different case from having no entry.
        WritePorts({{1, folder.filePath(QStringLiteral("absent"))}});
        const auto app = StartApp({});
        QVERIFY(app);
        CMainFrame& frame = *app->MainFrame();
        QVERIFY(frame.SessionStarted());
        // After a failed first connect the caption stays the application's name. "No Connection"
        // appears only once an existing connection has been broken, as breakAndLinkAgain shows.
        QCOMPARE(frame.windowTitle(), QStringLiteral("Ostrel"));
        QVERIFY(frame.PortNames().empty());
        QCOMPARE(CommandState(frame, kCmdLink), QStringLiteral("enabled"));
        QCOMPARE(CommandState(frame, kCmdSetup), QStringLiteral("enabled"));
        QCOMPARE(CommandState(frame, kCmdExit), QStringLiteral("enabled"));
        QCOMPARE(CommandState(frame, kCmdBreakConnection), QStringLiteral("disabled"));
        QCOMPARE(CommandState(frame, kCmdFirmwareUpdate), QStringLiteral("disabled"));
        // Link on an absent port: nothing the operator sees changes.
        QVERIFY(frame.Commands().Run(kCmdLink));
        // Run returned true because the command was enabled, not because the port opened. The
        // outcome is known only after the frame has settled.
        QVERIFY(Settle(frame));
        QCOMPARE(frame.windowTitle(), QStringLiteral("Ostrel"));
        QCOMPARE(CommandState(frame, kCmdLink), QStringLiteral("enabled"));
    }

    void escapeLinksOnlyWhileNotConnected() {
        CTestPty pty;
        WritePorts({{1, pty.SlavePath()}});
        const auto app = StartApp({});
        QVERIFY(app);
        CMainFrame& frame = *app->MainFrame();
        // Qt matches shortcuts only in the active window, so without this the Escape key could be
        // lost and the first half of the test would pass for the wrong reason.
        frame.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&frame));

        QVERIFY(frame.IsConnected());
        QTest::keyClick(&frame, Qt::Key_Escape);
        QVERIFY(Settle(frame));
        QVERIFY(frame.IsConnected());
        QCOMPARE(frame.windowTitle(), QStringLiteral("COM1"));

        QVERIFY(frame.Commands().Run(kCmdBreakConnection));

        QVERIFY(Settle(frame));
        QCOMPARE(frame.windowTitle(), QStringLiteral("No Connection"));
        QTest::keyClick(&frame, Qt::Key_Escape);
        QVERIFY(Settle(frame));
        QVERIFY(frame.IsConnected());
        QCOMPARE(frame.windowTitle(), QStringLiteral("COM1"));
    }

    void breakAndLinkAgain() {
        CTestPty pty;
        WritePorts({{1, pty.SlavePath()}});
        const auto app = StartApp({});
        QVERIFY(app);
        CMainFrame& frame = *app->MainFrame();
        QStringList captions;
        // Connected after the start, so the first "COM1" is not recorded. The comparison at the
        // end therefore also proves that no passing caption was shown between the break and the
        // new link.
        connect(&frame, &QWidget::windowTitleChanged, this,
                [&captions](const QString& title) { captions.append(title); });

        QVERIFY(frame.Commands().Run(kCmdBreakConnection));

        QVERIFY(Settle(frame));
        QCOMPARE(frame.windowTitle(), QStringLiteral("No Connection"));
        QVERIFY(!frame.IsConnected());
        QCOMPARE(CommandState(frame, kCmdLink), QStringLiteral("enabled"));
        QCOMPARE(CommandState(frame, kCmdSetup), QStringLiteral("enabled"));
        QCOMPARE(CommandState(frame, kCmdBreakConnection), QStringLiteral("disabled"));
        QCOMPARE(CommandState(frame, kCmdFirmwareUpdate), QStringLiteral("disabled"));
        // A disabled command does nothing, from whichever source it comes.
        QVERIFY(!frame.Commands().Run(kCmdBreakConnection));
        QVERIFY(Settle(frame));
        QVERIFY(!frame.Commands().Run(kCmdFirmwareUpdate));
        QVERIFY(Settle(frame));
        // Calls the view's handler directly, past the command table that has just refused the
        // command. The view must hold back by itself too, and add no line to the list.
        frame.View()->OnFirmwareUpdate();
        QCOMPARE(frame.View()->LineCount(), 0);

        QVERIFY(frame.Commands().Run(kCmdLink));

        QVERIFY(Settle(frame));
        QCOMPARE(frame.windowTitle(), QStringLiteral("COM1"));
        QCOMPARE(CommandState(frame, kCmdLink), QStringLiteral("disabled"));
        QVERIFY(!frame.Commands().Run(kCmdLink));
        QVERIFY(Settle(frame));
        QCOMPARE(captions, (QStringList{QStringLiteral("No Connection"), QStringLiteral("COM1")}));
    }

    void exitReleasesThePort() {
        CTestPty pty;
        WritePorts({{1, pty.SlavePath()}});
        const auto app = StartApp({});
        QVERIFY(app);
        CMainFrame& frame = *app->MainFrame();
        QVERIFY(frame.IsConnected());
        QVERIFY(frame.Commands().Run(kCmdExit));
        // There is no Settle before these checks: the window must be hidden and the port released
        // by the time Run returns.
        QVERIFY(!frame.isVisible());
        QVERIFY(!frame.IsConnected());
    }

    void fixedSizeWindow() {
        CTestPty pty;
        WritePorts({{1, pty.SlavePath()}});
        const auto app = StartApp({});
        QVERIFY(app);
        CMainFrame& frame = *app->MainFrame();
        const Qt::WindowFlags flags = frame.windowFlags();
        QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
        QVERIFY(flags & Qt::WindowMinimizeButtonHint);
        QVERIFY(flags & Qt::WindowCloseButtonHint);
        // Equal minimum and maximum sizes are what fix the window: Qt bounds a resize by both, so
        // the larger size asked for below leaves it unchanged.
        QCOMPARE(frame.minimumSize(), frame.maximumSize());
        QVERIFY(frame.width() <= CMainFrame::kCreationWidth);
        QVERIFY(frame.height() <= CMainFrame::kCreationHeight);

        const QSize size = frame.size();
        frame.resize(size + QSize(120, 80));
        QCOMPARE(frame.size(), size);
        frame.showMaximized();
        // The window system answers a state change asynchronously; the short wait gives it time to
        // apply a wrong size, if it would.
        QTest::qWait(50);
        QCOMPARE(frame.size(), size);
        frame.showMinimized();
        QTest::qWait(50);
        QVERIFY(frame.isMinimized());
        frame.showNormal();

        // The form's working area just fits below the menu bar and the toolbar.
        CUpdateView& view = *frame.View();
        QCOMPARE(view.Form()->size(), QSize(320, 350));
        // A viewport as large as the form means that the whole form shows without scrolling.
        QCOMPARE(view.viewport()->size(), QSize(320, 350));
        QVERIFY(view.geometry().top() >= frame.ToolBar()->geometry().bottom());
    }

    void menuToolbarAndForm() {
        CTestPty pty;
        WritePorts({{1, pty.SlavePath()}});
        const auto app = StartApp({});
        QVERIFY(app);
        CMainFrame& frame = *app->MainFrame();

        // The three menu bitmaps: Link, Break connection, About.
        const QList<QAction*> bar = frame.menuBar()->actions();
        QCOMPARE(bar.size(), 3);
        QVERIFY(!bar[0]->menu()->actions()[0]->icon().isNull());
        QVERIFY(!bar[0]->menu()->actions()[1]->icon().isNull());
        QVERIFY(!bar[2]->menu()->actions()[0]->icon().isNull());
        QCOMPARE(bar[1]->text(), QStringLiteral("&Update"));

        QToolBar& toolBar = *frame.ToolBar();
        QCOMPARE(frame.toolBarArea(&toolBar), Qt::TopToolBarArea);
        QVERIFY(toolBar.isVisible());
        QVERIFY(toolBar.isMovable());
        QCOMPARE(toolBar.allowedAreas(), Qt::AllToolBarAreas);
        QCOMPARE(toolBar.iconSize(), QSize(33, 33));
        QStringList tips;
        // Separators go into the list as "|", so one comparison checks the order, the grouping and
        // the tips together. They are skipped before the size check, which is meant for buttons.
        for (QAction* action : toolBar.actions()) {
            if (action->isSeparator()) {
                tips.append(QStringLiteral("|"));
                continue;
            }
            QCOMPARE(toolBar.widgetForAction(action)->size(), QSize(40, 40));
            tips.append(action->toolTip());
        }
        // The first tip is compared with the last action registered for Link, which ties that
        // action to the toolbar button; the check after it pins the wording.
        QCOMPARE(tips, (QStringList{frame.Commands().Actions(kCmdLink).last()->toolTip(),
                                    QStringLiteral("Break connection"), QStringLiteral("|"),
                                    QStringLiteral("Update"), QStringLiteral("|"),
                                    QStringLiteral("About")}));
        QCOMPARE(tips[0], QStringLiteral("Link"));

        CMessageList& list = *frame.View()->MessageList();
        QCOMPARE(list.selectionMode(), QAbstractItemView::NoSelection);
        QCOMPARE(list.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        QCOMPARE(list.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        QVERIFY(!frame.View()->ProgressBar()->isTextVisible());
        QStringList texts;
        for (const QLabel* label : frame.View()->Form()->findChildren<QLabel*>()) {
            texts.append(label->text());
        }
        QCOMPARE(texts, (QStringList{QStringLiteral("Messages:"),
                                     QStringLiteral("Velnor ARM Receiver Firmware\n"
                                                    "Support Receiver:\n"
                                                    "PV9 PV9N PV8m PV9m JU1\\e44\n\n"
                                                    "Release Date:   2016-07-01")}));
    }

    void messageListKeepsLinesPlain() {
        CTestPty pty;
        WritePorts({{1, pty.SlavePath()}});
        const auto app = StartApp({});
        QVERIFY(app);
        CMainFrame& frame = *app->MainFrame();
        CMessageList& list = *frame.View()->MessageList();
        // Thirty short lines and one long one give indexes 0 to 30, so the long line is number 30
        // and the last short one number 29.
        for (int i = 0; i < 30; ++i) {
            frame.View()->AppendLine(QString::fromStdString("line " + std::to_string(i)));
        }
        frame.View()->AppendLine(QString::fromStdString(std::string(300, '-')));
        QCOMPARE(frame.View()->LineCount(), 31);
        QCOMPARE(list.item(0)->text(), QStringLiteral("line 0"));
        // Making a line current must scroll it into view without selecting it; a partly visible
        // line is enough for the check.
        frame.View()->SetCurrentLine(30);
        QVERIFY(list.viewport()->rect().intersects(list.visualItemRect(list.item(30))));
        QVERIFY(list.selectedItems().isEmpty());
        // A long line is cut: there is nothing to scroll to.
        QCOMPARE(list.horizontalScrollBar()->maximum(), 0);
        // A click selects nothing.
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {},
                          list.visualItemRect(list.item(29)).center());
        QVERIFY(list.selectedItems().isEmpty());
        frame.View()->DeleteLine(30);
        QCOMPARE(frame.View()->LineCount(), 30);
        QCOMPARE(list.item(29)->text(), QStringLiteral("line 29"));

        QProgressBar& bar = *frame.View()->ProgressBar();
        // 79335 is 615 * 129, the byte count of a whole image as SignedFirmwareWindowTest compares
        // it. At the end position the bar must be exactly full.
        frame.View()->SetProgressRange(79335);
        frame.View()->SetProgressPosition(79335);
        QCOMPARE(bar.value(), bar.maximum());
        // QProgressBar counts in int, which ends at 2147483647, so a range of 4000000000 has to be
        // scaled down. Comparing with half of the bar's own maximum holds whatever the scale.
        frame.View()->SetProgressRange(4000000000u);
        frame.View()->SetProgressPosition(2000000000u);
        QCOMPARE(bar.value(), bar.maximum() / 2);
    }
};

// The Q_OBJECT class is defined in this source file and not in a header, so moc's output has to be
// included after it for the slots to be found and the program to link.
VELNOR_GUI_TEST_MAIN(MainFrameTest)
#include "MainFrameTest.moc"
