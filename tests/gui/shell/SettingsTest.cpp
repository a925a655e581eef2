// The settings store as the program reads it: CRegKey over QSettings, PortOfMonitor with its
// 200-byte read buffer, the profile number and the Ports group of the port map.

#include <QFile>
#include <QSettings>
#include <QTest>

#include "GuiTestSupport.h"
#include "app/RegKey.h"
#include "app/Settings.h"

namespace {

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
    void init() { ClearAllSettings(); }

    void monitorPortText_data() {
        QTest::addColumn<bool>("stored");
        QTest::addColumn<QString>("value");
        QTest::addColumn<long>("status");
        QTest::addColumn<QString>("text");
        const QString fits(99, QLatin1Char('C'));      // 200 bytes with its terminating zero
        const QString tooLong(100, QLatin1Char('C'));  // 202 bytes
        QTest::newRow("COM3") << true << "COM3" << 0L << "COM3";
        QTest::newRow("missing") << false << "" << long{ENOENT} << "";
        QTest::newRow("empty") << true << "" << 0L << "";
        QTest::newRow("99 characters fit") << true << fits << 0L << fits;
        QTest::newRow("100 characters are over 200 bytes")
            << true << tooLong << long{EOVERFLOW} << "";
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
        std::string read = "left over";
        QCOMPARE(key.ReadText("PortOfMonitor", read), status);
        QCOMPARE(QString::fromStdString(read), text);
        QCOMPARE(QString::fromStdString(ReadMonitorPort()), text);
    }

    void settingsFilesAndGroups() {
        // The files an operator or an installer edits by hand.
        WriteMonitorPort(QStringLiteral("COM7"));
        QVERIFY(WriteProfileInt("Dovrel", "UI", 1));
        const QString folder = qEnvironmentVariable("XDG_CONFIG_HOME");
        QCOMPARE(ReadTextFile(folder + QStringLiteral("/Dovrel.conf")),
                 QStringLiteral("[General]\nPortOfMonitor=COM7\n"));
        QCOMPARE(ReadTextFile(folder + QStringLiteral("/Dovrel/Velnor Update.conf")),
                 QStringLiteral("[Dovrel]\nUI=1\n"));
        QCOMPARE(ProfileFileName(), folder + QStringLiteral("/Dovrel/Velnor Update.conf"));
    }

    void keyPaths_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<long>("status");
        QTest::addColumn<QString>("uiText");  // what ReadText("UI") then gives
        QTest::newRow("profile section") << "Software\\Dovrel\\Velnor Update\\Dovrel" << 0L << "2";
        QTest::newRow("company key") << "Software\\Dovrel" << 0L << "";
        QTest::newRow("no organisation") << "Software" << long{EINVAL} << "";
        QTest::newRow("not under Software") << "System\\Dovrel" << long{EINVAL} << "";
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
        QCOMPARE(QString::fromStdString(key.keyPath), path);
        std::string text;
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
        key.CloseKey();
        QCOMPARE(key.ReadText("PortOfMonitor", text), long{EBADF});
    }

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
        QVERIFY(WriteProfileInt("Dovrel", "UI", 5));
        QCOMPARE(StoredLanguage(), QStringLiteral("5"));
        QCOMPARE(ReadProfileInt("Dovrel", "UI", 7), 5);
    }

    void portsGroup() {
        QSettings company(QStringLiteral("Dovrel"));
        company.setValue(QStringLiteral("Ports/COM1"), QStringLiteral("/dev/pts/3"));
        company.setValue(QStringLiteral("Ports/COM255"), QStringLiteral("/dev/ttyUSB0"));
        company.setValue(QStringLiteral("Ports/COM0"), QStringLiteral("/dev/pts/4"));
        company.setValue(QStringLiteral("Ports/COM256"), QStringLiteral("/dev/pts/5"));
        company.setValue(QStringLiteral("Ports/com2"), QStringLiteral("/dev/pts/6"));
        company.setValue(QStringLiteral("Ports/COM3"), QStringLiteral("pts/7"));
        company.setValue(QStringLiteral("Ports/COM4x"), QStringLiteral("/dev/pts/8"));
        company.setValue(QStringLiteral("Ports/COM5"), QString());
        company.sync();
        const std::map<int, std::string> expected{{1, "/dev/pts/3"}, {255, "/dev/ttyUSB0"}};
        QVERIFY(ReadPortSettings() == expected);
    }
};

VELNOR_GUI_TEST_MAIN(SettingsTest)
#include "SettingsTest.moc"
