// The Port dialog, the About box and a start-up whose window resources are incomplete, on the
// real classes with ports mapped to pseudo-terminals.

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QComboBox>
#include <QDirIterator>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <QStandardItemModel>
#include "GuiTestSupport.h"
#include "app/AboutDlg.h"
#include "app/FenroApp.h"
#include "app/LinkSetupDlg.h"
#include "app/MainFrame.h"
#include "app/ResourceIds.h"

#include "app/ResourceModule.h"
#include "serial/ports/PortProbe.h"

namespace {

// If the closing step under test has no effect, the About box is rejected after this delay, so its
// modal loop ends and the test fails on `forced` instead of hanging.
constexpr std::chrono::milliseconds kForcedCloseAfter{3000};

// What the Port dialog showed, then the operator's answer.
struct PortDialogVisit {
    QString caption;
    QStringList entries;
    // One flag per entry, in the same order as `entries`; false means the entry is greyed.
    QList<bool> enabled;
    // Stays -2 if the dialog never came up. An open dialog with nothing selected gives -1, so the
    // two cases can be told apart.
    int selectedAtOpen = -2;
};

// The returned handler keeps a reference to `visit`, so the visit must outlive the catcher that
// holds the handler. `choose` is a list index, -1 to clear the selection, or kKeepSelection to
// leave it alone. `button` is the id of the button to press.
CModalCatcher::Handler AnswerPortDialog(PortDialogVisit& visit, int choose, int button) {
    return [&visit, choose, button](QWidget* modal) {
        auto* dialog = qobject_cast<CLinkSetupDlg*>(modal);
        if (dialog == nullptr) {
            return;
        }
        visit.caption = dialog->windowTitle();
        for (int i = 0; i < dialog->portList->count(); ++i) {
            visit.entries.append(dialog->portList->itemText(i));
            // Greying is a flag on the item, not on the combo box, so it has to be read through
            // the model. With any other kind of model the entry would be recorded as disabled.
            const auto* model = qobject_cast<QStandardItemModel*>(dialog->portList->model());
            visit.enabled.append(model != nullptr &&
                                 (model->item(i)->flags() & Qt::ItemIsEnabled) != 0);
        }
        // Must be read before the selection is changed below, or it would report the test's own
        // choice.
        visit.selectedAtOpen = dialog->portList->currentIndex();
        if (choose >= -1) {
            dialog->portList->setCurrentIndex(choose);
        }
        // The dialog's buttons are found by object name, which is the id written in decimal.
        QTest::mouseClick(dialog->findChild<QPushButton*>(QString::number(button)), Qt::LeftButton);
    };
}

// One below -1, because setCurrentIndex takes -1 as a request to select nothing.
constexpr int kKeepSelection = -2;

QString Entry(int number, const CTestPty& pty) {
    return QStringLiteral("COM%1  %2").arg(number).arg(pty.SlavePath());
}

// A copy of the program's own resources with one file taken out.
bool CopyResourcesWithout(const QString& folder, const QString& missing) {
    const QString root = QString::fromLatin1(kBuiltInResourceRoot);
    QDirIterator files(root, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        // Cuts the root and the slash after it, so root + "/menu/128.json" becomes
        // "menu/128.json", the form in which the missing file is named.
        const QString relative = path.mid(root.size() + 1);
        if (relative == missing) {
            continue;
        }
        const QString target = folder + QLatin1Char('/') + relative;
        // QFile::copy neither creates folders nor overwrites, so the folder is made first and the
        // target folder should start empty.
        if (!QDir().mkpath(QFileInfo(target).path()) || !QFile::copy(path, target)) {
            return false;
        }
    }
    // True says that every other file was copied, not that a file named `missing` was found and
    // skipped.
    return true;
}

}  // namespace

class DialogsTest : public QObject {
    Q_OBJECT

private slots:
    // Runs before every test and every data row. Language 1 keeps the built-in English resources,
    // on which the expected captions and messages depend.
    void init() {
        ClearAllSettings();
        WriteLanguage(QStringLiteral("1"));
    }

    void portDialogListsThePortsThatOpened() {
        CTestPty com1, com3, com4;
        WritePorts({{1, com1.SlavePath()}, {3, com3.SlavePath()}, {4, com4.SlavePath()}});
        WriteMonitorPort(QStringLiteral("COM4"));
        // Another program holds COM3 while the ports are probed.
        const int held =
            open(QFile::encodeName(com3.SlavePath()).constData(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        QVERIFY(held >= 0);
        // LOCK_NB makes a lock already taken fail the test at once instead of blocking it.
        QCOMPARE(flock(held, LOCK_EX | LOCK_NB), 0);
        const auto app = StartApp({});
        // Closing the only descriptor drops the lock, and only after start-up has probed the
        // ports. COM3 is therefore free when the dialog opens below, yet still greyed: the dialog
        // shows what start-up found.
        close(held);
        QVERIFY(app);
        CMainFrame& frame = *app->MainFrame();
        QCOMPARE(frame.PortNames(), (std::vector<std::string>{"\\\\.\\COM1", "\\\\.\\COM4"}));
        QCOMPARE(frame.windowTitle(), QStringLiteral("COM4"));
        // Setup is refused while connected.
        QVERIFY(!frame.Commands().Run(kCmdSetup));
        QVERIFY(Settle(frame));
        QVERIFY(frame.Commands().Run(kCmdBreakConnection));
        QVERIFY(Settle(frame));

        PortDialogVisit visit;
        {
            // The catcher has to be in place before Setup runs, since the dialog is answered while
            // it is open.
            CModalCatcher catcher(AnswerPortDialog(visit, 0, kIdOk));
            QVERIFY(frame.Commands().Run(kCmdSetup));
            QVERIFY(Settle(frame));
        }
        QCOMPARE(visit.caption, QStringLiteral("Port"));
        // The ports that opened can be chosen; the one another program held follows, greyed,
        // with the reason.
        QCOMPARE(visit.entries.size(), 3);
        QCOMPARE(visit.entries.mid(0, 2), (QStringList{Entry(1, com1), Entry(4, com4)}));
        // Only the start of the reason is compared; the text after "in use: " is left open.
        QVERIFY2(visit.entries[2].startsWith(Entry(3, com3) + QStringLiteral("  in use: ")),
                 qPrintable(visit.entries[2]));
        QCOMPARE(visit.enabled, (QList<bool>{true, true, false}));
        // Index 1 is COM4, the stored port; COM1 is at 0.
        QCOMPARE(visit.selectedAtOpen, 1);
        // The handler chose index 0, so the port becomes 1. OK only changes the number; the
        // connection is not made until Link runs.
        QCOMPARE(frame.PortNumber(), 1);
        QVERIFY(!frame.IsConnected());
        QCOMPARE(frame.windowTitle(), QStringLiteral("No Connection"));

        QVERIFY(frame.Commands().Run(kCmdLink));

        QVERIFY(Settle(frame));
        QCOMPARE(frame.windowTitle(), QStringLiteral("COM1"));
    }

    void portDialogWithoutTheCurrentPort_data() {
        QTest::addColumn<int>("choose");
        QTest::addColumn<int>("button");
        QTest::addColumn<int>("port");
        // The stored COM9 is not in the list, so nothing is selected. OK without a selection and
        // Cancel after a choice both leave 9; only OK with COM1 chosen gives 1.
        QTest::newRow("OK with nothing selected") << kKeepSelection << kIdOk << 9;
        QTest::newRow("Cancel after choosing COM1") << 0 << kIdCancel << 9;
        QTest::newRow("OK after choosing COM1") << 0 << kIdOk << 1;
    }

    void portDialogWithoutTheCurrentPort() {
        QFETCH(int, choose);
        QFETCH(int, button);
        QFETCH(int, port);
        CTestPty com1;
        WritePorts({{1, com1.SlavePath()}});
        WriteMonitorPort(QStringLiteral("COM9"));
        const auto app = StartApp({});
        QVERIFY(app);
        CMainFrame& frame = *app->MainFrame();
        QCOMPARE(frame.windowTitle(), QStringLiteral("Ostrel"));
        QCOMPARE(frame.PortNumber(), 9);

        PortDialogVisit visit;
        {
            CModalCatcher catcher(AnswerPortDialog(visit, choose, button));
            QVERIFY(frame.Commands().Run(kCmdSetup));
            QVERIFY(Settle(frame));
        }
        QCOMPARE(visit.entries, QStringList{Entry(1, com1)});
        QCOMPARE(visit.selectedAtOpen, -1);
        QCOMPARE(frame.PortNumber(), port);
        QVERIFY(!frame.IsConnected());
    }

    void portThatAppearsAfterStart() {
        QTemporaryDir folder;
        CTestPty com1, late;
        // Nothing exists at this path yet, so start-up cannot open COM5.
        const QString latePath = folder.filePath(QStringLiteral("late"));
        WritePorts({{1, com1.SlavePath()}, {5, latePath}});
        WriteMonitorPort(QStringLiteral("COM5"));
        const auto app = StartApp({});
        QVERIFY(app);
        CMainFrame& frame = *app->MainFrame();
        QCOMPARE(frame.windowTitle(), QStringLiteral("Ostrel"));
        QCOMPARE(frame.PortNames(), std::vector<std::string>{"\\\\.\\COM1"});

        // The device comes into being: Link opens it, though the probe never listed it.
        QVERIFY(QFile::link(late.SlavePath(), latePath));
        QVERIFY(frame.Commands().Run(kCmdLink));
        QVERIFY(Settle(frame));
        QCOMPARE(frame.windowTitle(), QStringLiteral("COM5"));

        QVERIFY(frame.Commands().Run(kCmdBreakConnection));

        QVERIFY(Settle(frame));
        PortDialogVisit visit;
        {
            CModalCatcher catcher(AnswerPortDialog(visit, kKeepSelection, kIdCancel));
            QVERIFY(frame.Commands().Run(kCmdSetup));
            QVERIFY(Settle(frame));
        }
        // COM5 has been connected by now but is still not listed, not even greyed: the list dates
        // from start-up, when the device was absent rather than in use.
        QCOMPARE(visit.entries, QStringList{Entry(1, com1)});
        QCOMPARE(visit.selectedAtOpen, -1);
    }

    void aboutBoxIsModal_data() {
        QTest::addColumn<QString>("closeWith");
        QTest::newRow("Esc") << "Esc";
        QTest::newRow("Enter") << "Enter";
        QTest::newRow("Return") << "Return";
        QTest::newRow("close box") << "close box";
    }

    void aboutBoxIsModal() {
        QFETCH(QString, closeWith);
        CTestPty com1;
        WritePorts({{1, com1.SlavePath()}});
        const auto app = StartApp({});
        QVERIFY(app);
        CMainFrame& frame = *app->MainFrame();

        bool modal = false;
        bool forced = false;
        QStringList texts;
        int buttons = -1;
        CModalCatcher catcher([&](QWidget* window) {
            auto* about = qobject_cast<CAboutDlg*>(window);
            if (about == nullptr) {
                return;
            }
            // Checked inside the handler, because the box is the active modal widget only while it
            // is open.
            modal = about->isModal() && QApplication::activeModalWidget() == about;
            for (const QLabel* label : about->findChildren<QLabel*>()) {
                if (!label->text().isEmpty()) {
                    texts.append(label->text());
                }
            }
            buttons = static_cast<int>(about->findChildren<QPushButton*>().size());
            // With `about` as context the timer is cancelled when the box is destroyed.
            QTimer::singleShot(kForcedCloseAfter, about, [&forced, about] {
                forced = true;
                about->reject();
            });
            if (closeWith == QLatin1String("Esc")) {
                QTest::keyClick(about, Qt::Key_Escape);
            } else if (closeWith == QLatin1String("Enter")) {
                // QDialog closes on Escape by itself, but Enter and Return only press a default
                // button. This box has no buttons, so these rows pass only if it handles the keys
                // itself.
                QTest::keyClick(about, Qt::Key_Enter);
            } else if (closeWith == QLatin1String("Return")) {
                QTest::keyClick(about, Qt::Key_Return);
            } else {
                about->close();
            }
        });
        QVERIFY(frame.Commands().Run(kCmdAbout));
        QVERIFY(Settle(frame));
        QCOMPARE(catcher.Caught().size(), std::size_t{1});
        QCOMPARE(catcher.Caught()[0].caption, QStringLiteral("About Velnor Update"));
        QVERIFY(catcher.Caught()[0].hadParent);
        QVERIFY(modal);
        QVERIFY(!forced);
        QCOMPARE(buttons, 0);
        QCOMPARE(texts.size(), 2);
        QVERIFY(texts[1].startsWith(QStringLiteral("Ver 6.5(6.5.02.08)\n")));
        QVERIFY(QApplication::activeModalWidget() == nullptr);
    }

    void windowResourceMissing_data() {
        QTest::addColumn<QString>("missing");
        // Paths are relative to the resource root, as CopyResourcesWithout compares them.
        QTest::newRow("toolbar") << "toolbar/128.json";
        QTest::newRow("toolbar strip") << "bitmap/128.png";
        QTest::newRow("menu") << "menu/128.json";
        QTest::newRow("update form") << "dialog/101.json";
    }

    void windowResourceMissing() {
        QFETCH(QString, missing);
        QTemporaryDir resources;
        QVERIFY(CopyResourcesWithout(resources.path(), missing));
        QVERIFY(!QFile::exists(resources.filePath(missing)));
        CTestPty com1;
        WritePorts({{1, com1.SlavePath()}});
        // Placed before StartApp because the message appears during start-up.
        CModalCatcher catcher;
        const auto app = StartApp({}, resources.path());
        QVERIFY(app == nullptr);
        QCOMPARE(catcher.Caught().size(), std::size_t{1});
        QCOMPARE(catcher.Caught()[0].text, QStringLiteral("Failed to create empty document."));
        QCOMPARE(catcher.Caught()[0].caption, QStringLiteral("Velnor Update"));
        // Nothing is left holding the port.
        CPortMap ports;
        ports.SetConfigured({{1, com1.SlavePath().toStdString()}});
        // An exclusive open fails if the abandoned start-up still has the port.
        QVERIFY(CanOpenExclusively(ports, 1));
    }
};

VELNOR_GUI_TEST_MAIN(DialogsTest)
#include "DialogsTest.moc"
