// The window program's settings as it reads them: CRegKey over QSettings, PortOfMonitor with its
// 200-byte read buffer, the profile number, and the Ports group as start-up hands it to the port
// map (the group's every rule: tests/unit/settings).

#include <QFile>
#include <QSettings>
#include <QTest>
#include <iostream>
#include <sstream>

#include "GuiTestSupport.h"
#include "app/FenroApp.h"
#include "app/MainFrame.h"
#include "app/Settings.h"
#include "serial/PortMap.h"
#include "settings/RegKey.h"

namespace {

// Everything written to std::cerr while alive.
class CErrorCapture {
public:
    // Swaps the stream's buffer and keeps the old one. captured_ must stay declared before
    // previous_: members are initialised in that order, and this initialiser already uses
    // captured_'s buffer.
    CErrorCapture() : previous_(std::cerr.rdbuf(captured_.rdbuf())) {}
    // Runs before the members are destroyed, so std::cerr is never left pointing at a dead buffer.
    ~CErrorCapture() { std::cerr.rdbuf(previous_); }
    std::string Text() const { return captured_.str(); }

private:
    std::ostringstream captured_;
    std::streambuf* previous_;
};

// A file that cannot be opened gives a text naming its path, so a failed comparison shows which
// file was absent instead of an empty string.
QString ReadTextFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return QStringLiteral("(missing: %1)").arg(path);
    }
    return QString::fromUtf8(file.readAll());
}

}  // namespace

class SettingsTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls init before every data row as well as every plain test, so a value stored by
    // one row cannot reach the next.
    void init() { ClearAllSettings(); }

    void monitorPortText_data() {
        QTest::addColumn<bool>("stored");
        QTest::addColumn<QString>("value");
        QTest::addColumn<long>("status");
        QTest::addColumn<QString>("text");
        // The limit counts two bytes per character: 99 x 2 + 2 = 200 just fits, while 100 x 2 + 2
        // = 202 does not.
        const QString fits(99, QLatin1Char('C'));      // 200 bytes with its terminating zero
        const QString tooLong(100, QLatin1Char('C'));  // 202 bytes
        QTest::newRow("COM3") << true << "COM3" << 0L << "COM3";
        // Missing and empty both read as empty text; only the status tells them apart.
        QTest::newRow("missing") << false << "" << long{ENOENT} << "";
        QTest::newRow("empty") << true << "" << 0L << "";
        QTest::newRow("99 characters fit") << true << fits << 0L << fits;
        QTest::newRow("100 characters are over 200 bytes")
            << true << tooLong << long{EOVERFLOW} << "";
        // QSettings reads an unquoted comma in an INI file as a list separator, yet the text has
        // to come back whole.
        QTest::newRow("text with a comma") << true << "COM3, spare" << 0L << "COM3, spare";
    }

    void monitorPortText() {
        QFETCH(bool, stored);
        QFETCH(QString, value);
        QFETCH(long, status);
        QFETCH(QString, text);
        if (stored) {
            WriteMonitorPort(value);
        }
        CRegKey key;
        QCOMPARE(key.OpenKey(RegRoot::CurrentUser, "Software\\Dovrel"), 0L);
        QCOMPARE(key.keyPath, std::string("Software\\Dovrel"));
        // Filled beforehand to show that a failed read empties the string and does not leave the
        // old value in it.
        std::string read = "left over";
        QCOMPARE(key.ReadText("PortOfMonitor", read), status);
        QCOMPARE(QString::fromStdString(read), text);
        // ReadMonitorPort passes on no status, so a missing or overlong value reaches its caller
        // as empty text.
        QCOMPARE(QString::fromStdString(ReadMonitorPort()), text);
    }

    void settingsFilesAndGroups() {
        // The files an operator or an installer edits by hand.
        WriteMonitorPort(QStringLiteral("COM7"));
        QVERIFY(WriteProfileInt("Dovrel", "UI", 1));
        const QString folder = qEnvironmentVariable("XDG_CONFIG_HOME");
        // The whole file is compared, so a stray key or another group name fails too. QSettings
        // files a key without a group under [General].
        QCOMPARE(ReadTextFile(folder + QStringLiteral("/Dovrel.conf")),
                 QStringLiteral("[General]\nPortOfMonitor=COM7\n"));
        QCOMPARE(ReadTextFile(folder + QStringLiteral("/Dovrel/Velnor Update.conf")),
                 QStringLiteral("[Dovrel]\nUI=1\n"));
        QCOMPARE(ProfileFileName(), folder + QStringLiteral("/Dovrel/Velnor Update.conf"));
    }

    // A path is Software, then the organisation, then optionally the application and a group. The
    // four-part path leads to the [Dovrel] group of Dovrel/Velnor Update.conf, the two-part one to
    // Dovrel.conf.
    void keyPaths_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<long>("status");
        QTest::addColumn<QString>("uiText");  // what ReadText("UI") then gives
        QTest::newRow("profile section") << "Software\\Dovrel\\Velnor Update\\Dovrel" << 0L << "2";
        // Opens without error but finds no UI, because the language is stored in the application's
        // file and not in the company's.
        QTest::newRow("company key") << "Software\\Dovrel" << 0L << "";
        QTest::newRow("no organisation") << "Software" << long{EINVAL} << "";
        QTest::newRow("not under Software") << "System\\Dovrel" << long{EINVAL} << "";
        // Two backslashes in a row once the escapes are resolved, which leaves a part with no name
        // between them.
        QTest::newRow("empty part") << "Software\\\\Dovrel" << long{EINVAL} << "";
        QTest::newRow("too deep") << "Software\\Dovrel\\Velnor Update\\Dovrel\\More" << long{EINVAL}
                                  << "";
    }

    void keyPaths() {
        QFETCH(QString, path);
        QFETCH(long, status);
        QFETCH(QString, uiText);
        WriteLanguage(QStringLiteral("2"));
        CRegKey key;
        QCOMPARE(key.OpenKey(RegRoot::CurrentUser, path.toStdString()), status);
        // The path is kept as given even when OpenKey refuses it.
        QCOMPARE(QString::fromStdString(key.keyPath), path);
        std::string text;
        // The status is ignored on purpose: rows whose key did not open must simply end with empty
        // text.
        key.ReadText("UI", text);
        QCOMPARE(QString::fromStdString(text), uiText);
    }

    void readWithoutOpenKey() {
        WriteMonitorPort(QStringLiteral("COM3"));
        CRegKey key;
        std::string text = "left over";
        QCOMPARE(key.ReadText("PortOfMonitor", text), long{EBADF});
        QVERIFY(text.empty());
        QCOMPARE(key.OpenKey(RegRoot::CurrentUser, "Software\\Dovrel"), 0L);
        // Closing puts the key back in the unopened state, so the same read fails with EBADF
        // again.
        key.CloseKey();
        QCOMPARE(key.ReadText("PortOfMonitor", text), long{EBADF});
    }

    // The default, 7, is none of the stored numbers, so a result of 7 can only mean that the
    // default was used.
    void profileNumber_data() {
        QTest::addColumn<QString>("stored");  // empty: nothing stored
        QTest::addColumn<int>("number");
        QTest::newRow("nothing stored") << "" << 7;
        QTest::newRow("1") << "1" << 1;
        QTest::newRow("2") << "2" << 2;
        QTest::newRow("not a number") << "English" << 7;
    }

    void profileNumber() {
        QFETCH(QString, stored);
        QFETCH(int, number);
        if (!stored.isEmpty()) {
            WriteLanguage(stored);
        }
        QCOMPARE(ReadProfileInt("Dovrel", "UI", 7), number);
        // Writing replaces whatever the row stored, including the text that is no number.
        QVERIFY(WriteProfileInt("Dovrel", "UI", 5));
        QCOMPARE(StoredLanguage(), QStringLiteral("5"));
        QCOMPARE(ReadProfileInt("Dovrel", "UI", 7), 5);
    }

    // The frame connects at start-up: with a Ports group that has no valid entry it must find no
    // port at all, not COM1 = /dev/ttyS0 of the fixed table (the port map's own rules are
    // unit-tested).
    void startWithNoValidPortsEntry() {
        // The group exists but each entry breaks a different rule: a relative path, an empty path,
        // a name in small letters, a number above 255.
        QSettings company(QStringLiteral("Dovrel"));
        company.setValue(QStringLiteral("Ports/COM1"), QStringLiteral("pts/1"));
        company.setValue(QStringLiteral("Ports/COM2"), QString());
        company.setValue(QStringLiteral("Ports/com3"), QStringLiteral("/dev/pts/3"));
        company.setValue(QStringLiteral("Ports/COM256"), QStringLiteral("/dev/pts/4"));
        // Puts the entries on disk before start-up reads the settings.
        company.sync();

        // Has to exist before StartApp, since the port map reports the skipped entries during
        // start-up.
        CErrorCapture errors;
        const auto app = StartApp({});
        const std::string printed = errors.Text();
        QVERIFY(app);
        CMainFrame& frame = *app->MainFrame();
        // Runs from 0 to 256 to take in the numbers just outside the valid 1 to 255 on both sides.
        for (int com = 0; com <= 256; ++com) {
            QVERIFY2(!frame.Ports().DevicePath(com), qPrintable(QString::number(com)));
        }
        QVERIFY(frame.PortNames().empty());
        QVERIFY(!frame.IsConnected());
        for (const char* line : {
                 "Ports: COM1=pts/1 skipped: the path is not absolute; write the full device "
                 "path, such as /dev/ttyUSB0\n",
                 "Ports: COM2= skipped: the path is empty; write the full device path, such as "
                 "/dev/ttyUSB0\n",
                 "Ports: com3=/dev/pts/3 skipped: the name is not in capitals; write it as COM3\n",
                 "Ports: COM256=/dev/pts/4 skipped: the number is outside 1 to 255; use COM1 to "
                 "COM255\n",
                 "Ports: no port is left in ",
             }) {
            // Searches for each line instead of comparing the whole output, so other messages may
            // stand between them. The last entry is only the beginning of its line.
            QVERIFY2(printed.find(line) != std::string::npos, printed.c_str());
        }
    }
};

VELNOR_GUI_TEST_MAIN(SettingsTest)
#include "SettingsTest.moc"
