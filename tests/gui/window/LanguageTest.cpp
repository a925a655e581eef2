// The language: the stored number picks the resource module at start-up (the Chinese library
// unless it is 1, loaded only from the program's own installation), the two commands store the
// number for the next start and say so, and the check marks follow the number in force.

#include <dlfcn.h>

#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include "GuiTestSupport.h"
#include "app/FenroApp.h"
#include "app/LanguageLibrary.h"
#include "app/MainFrame.h"
#include "app/ResourceIds.h"
#include "app/ResourceModule.h"
#include "update/images/ImageSource.h"

namespace {

const QString kEnglishMessage =
    QStringLiteral("This application must re-start, and enable your modify!");
const QString kChineseMessage = QStringLiteral("请重启应用程序，使设置生效!");

QString FirstMenuTitle(CMainFrame& frame) {
    return frame.menuBar()->actions().value(0)->text();
}

// The file the bytes of a firmware resource lie in.
QString FirmwareOwner(const CImageSource& images) {
    const auto bytes = images.ResourceImage(kFpgaResourceType, kFpgaResourceId);
    Dl_info info{};
    if (!bytes || bytes->empty() || dladdr(bytes->data(), &info) == 0) {
        return QStringLiteral("(none)");
    }
    return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).canonicalFilePath();
}

}  // namespace

class LanguageTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<CTestPty> com1_;

private slots:
    void init() {
        ClearAllSettings();
        com1_ = std::make_unique<CTestPty>();
        WritePorts({{1, com1_->SlavePath()}});
    }

    void cleanup() { com1_.reset(); }

    void nothingStoredLoadsTheLibrary() {
        const auto app = StartApp();  // the program's own folders: the build tree's lib/
        QVERIFY(app);
        QCOMPARE(app->languageChoice, 0);
        QVERIFY(app->resourceLibrary != nullptr);
        CMainFrame& frame = *app->MainFrame();
        QCOMPARE(FirstMenuTitle(frame), QStringLiteral("连接(&C)"));
        QVERIFY(CommandChecked(frame, kCmdChinese));
        QVERIFY(!CommandChecked(frame, kCmdEnglish));
        // The window title and the caption rules are the same in both languages.
        QCOMPARE(frame.windowTitle(), QStringLiteral("COM1"));
        QCOMPARE(StoredLanguage(), QString());
    }

    void nothingStoredAndNoLibrary() {
        QTemporaryDir empty;
        const auto app = StartApp({empty.path()});
        QVERIFY(app);
        QCOMPARE(app->languageChoice, 0);
        QVERIFY(app->resourceLibrary == nullptr);
        CMainFrame& frame = *app->MainFrame();
        QCOMPARE(FirstMenuTitle(frame), QStringLiteral("&Connect"));
        QVERIFY(CommandChecked(frame, kCmdChinese));
        QVERIFY(!CommandChecked(frame, kCmdEnglish));
    }

    void libraryInTheWorkingFolderIsIgnored() {
        QTemporaryDir planted;
        QTemporaryDir empty;
        QVERIFY(QFile::copy(BuildLibraryFolder() + QStringLiteral("/libOstrelChs.so"),
                            planted.filePath(QStringLiteral("libOstrelChs.so"))));
        const QString before = QDir::currentPath();
        QVERIFY(QDir::setCurrent(planted.path()));
        const auto app = StartApp({empty.path(), QStringLiteral("."), QStringLiteral("lib")});
        QDir::setCurrent(before);
        QVERIFY(app);
        QVERIFY(app->resourceLibrary == nullptr);
        QCOMPARE(FirstMenuTitle(*app->MainFrame()), QStringLiteral("&Connect"));
    }

    void neitherLanguageChecked() {
        WriteLanguage(QStringLiteral("2"));
        const auto app = StartApp();
        QVERIFY(app);
        QCOMPARE(app->languageChoice, 2);
        QVERIFY(app->resourceLibrary != nullptr);
        CMainFrame& frame = *app->MainFrame();
        QVERIFY(!CommandChecked(frame, kCmdChinese));
        QVERIFY(!CommandChecked(frame, kCmdEnglish));

        CModalCatcher catcher;
        QVERIFY(frame.Commands().Run(kCmdEnglish));
        QVERIFY(Settle(frame));
        QCOMPARE(StoredLanguage(), QStringLiteral("1"));
        QVERIFY(frame.Commands().Run(kCmdChinese));
        QVERIFY(Settle(frame));
        QCOMPARE(StoredLanguage(), QStringLiteral("0"));
        QCOMPARE(catcher.Texts(), (std::vector<QString>{kEnglishMessage, kChineseMessage}));
        for (const CaughtWindow& box : catcher.Caught()) {
            QCOMPARE(box.caption, QStringLiteral("Velnor Update"));
            QCOMPARE(box.icon, QMessageBox::Information);
            QVERIFY(box.hadParent);
        }
        // Nothing changes before the next start.
        QCOMPARE(app->languageChoice, 2);
        QVERIFY(!CommandChecked(frame, kCmdChinese));
        QVERIFY(!CommandChecked(frame, kCmdEnglish));
    }

    void languageCommands_data() {
        QTest::addColumn<QString>("stored");  // as the settings file holds it
        QTest::addColumn<int>("command");
        QTest::addColumn<QString>("storedAfter");
        QTest::addColumn<QString>("message");  // empty: no message
        // "01" and "00" read as 1 and 0; a command that stores writes them as "1" and "0".
        QTest::newRow("English while English") << "01" << kCmdEnglish << "01"
                                               << "";
        QTest::newRow("Chinese while Chinese") << "00" << kCmdChinese << "00"
                                               << "";
        QTest::newRow("Chinese while English") << "01" << kCmdChinese << "0" << kChineseMessage;
        QTest::newRow("English while Chinese") << "00" << kCmdEnglish << "1" << kEnglishMessage;
    }

    void languageCommands() {
        QFETCH(QString, stored);
        QFETCH(int, command);
        QFETCH(QString, storedAfter);
        QFETCH(QString, message);
        WriteLanguage(stored);
        const auto app = StartApp();
        QVERIFY(app);
        CMainFrame& frame = *app->MainFrame();
        CModalCatcher catcher;
        // Twice: a command that stores stores and says so each time.
        for (int round = 0; round < 2; ++round) {
            WriteLanguage(stored);
            QVERIFY(frame.Commands().Run(command));
            QVERIFY(Settle(frame));
            QCOMPARE(StoredLanguage(), storedAfter);
        }
        const std::vector<QString> expected =
            message.isEmpty() ? std::vector<QString>{} : std::vector<QString>{message, message};
        QCOMPARE(catcher.Texts(), expected);
    }

    void firmwareComesFromTheLoadedLibrary() {
        QString library;
        {
            const auto app = StartApp();
            QVERIFY(app);
            QVERIFY(app->resourceLibrary != nullptr);
            library = QFileInfo(app->resourceLibrary->Path()).canonicalFilePath();
            QCOMPARE(FirmwareOwner(app->Images()), library);
            // At exit, before the library goes, the program's own firmware is back in use.
            app->ExitInstance(0);
            QCOMPARE(FirmwareOwner(app->Images()),
                     QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath());
        }

        WriteLanguage(QStringLiteral("1"));
        const auto english = StartApp();
        QVERIFY(english);
        QVERIFY(english->resourceLibrary == nullptr);
        QCOMPARE(FirmwareOwner(english->Images()),
                 QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath());
    }
};

VELNOR_GUI_TEST_MAIN(LanguageTest)
#include "LanguageTest.moc"
