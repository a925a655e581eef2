// The station window's set-up, without receivers: the fields kept in the settings, thirty-two
// ports on one screen, the command line, the tiles' grid and the Chinese words.

#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "GuiTestSupport.h"
#include "serial/TerminalText.h"
#include "settings/StationSettings.h"
#include "stationapp/PortTile.h"
#include "stationapp/StationLanguage.h"
#include "stationapp/StationSound.h"
#include "stationapp/StationWindow.h"
#include "stationapp/TileBoard.h"

class StationWindowSetupTest : public QObject {
    Q_OBJECT

private slots:
    // What is set in the window is kept in the settings for the next start; --log holds for
    // one run and leaves the setting as it was.
    void FieldsAreKeptInTheSettings() {
        ClearAllSettings();
        WritePorts({{1, "/dev/null-port-never-opened"}});
        {
            StationSettings before;
            before.log = "/srv/records/kept.jsonl";
            QCOMPARE(WriteStationSettings(before), std::string());
        }
        CStationWindow window(ParseStationWindowArguments({"--log", "/tmp/one-run.jsonl"}),
                              ReadStationSettings());
        window.show();
        const auto type = [&](const char* name, const QString& text) {
            auto* edit = window.findChild<QLineEdit*>(name);
            QVERIFY2(edit != nullptr, name);
            edit->setFocus();
            edit->selectAll();
            QTest::keyClicks(edit, text);
            QTest::keyClick(edit, Qt::Key_Return);
        };
        type("operator", "Li Wei");
        type("lot", "L2026-118");
        const StationSettings kept = ReadStationSettings();
        QCOMPARE(kept.operatorName, std::string("Li Wei"));
        QCOMPARE(kept.lot, std::string("L2026-118"));
        QCOMPARE(kept.log, std::string("/srv/records/kept.jsonl"));
        QVERIFY(window.windowTitle().contains("Li Wei"));
        type("log", "/srv/records/new.jsonl");
        QCOMPARE(ReadStationSettings().log, std::string("/srv/records/new.jsonl"));
    }

    // The expected boards typed in the window are kept as they are compared (normalised); codes
    // no board has are refused, kept nowhere, and nothing starts until they are put right.
    void ExpectedBoardsAreKeptNormalised() {
        ClearAllSettings();
        WritePorts({{1, "/dev/null-port-never-opened"}});
        CStationWindow window(ParseStationWindowArguments({"--log", "/tmp/never-opened.jsonl"}),
                              ReadStationSettings());
        window.show();
        auto* edit = window.findChild<QLineEdit*>("expectBoards");
        QVERIFY(edit != nullptr);
        const auto type = [&](const QString& text) {
            edit->setFocus();
            edit->selectAll();
            QTest::keyClick(edit, Qt::Key_Delete);
            QTest::keyClicks(edit, text);
            QTest::keyClick(edit, Qt::Key_Return);
        };
        type("19s5,TM3A");
        QCOMPARE(edit->text(), QString("1955,TM3A"));
        QCOMPARE(ReadStationSettings().expectBoards, std::string("1955,TM3A"));
        type("1955,ZZ99");
        QVERIFY2(window.Problem().contains("cannot be used"), qPrintable(window.Problem()));
        QCOMPARE(ReadStationSettings().expectBoards, std::string("1955,TM3A"));
        window.StartAll();
        QVERIFY(window.Problem().contains("cannot be used"));
        QVERIFY(!window.Bench().AnyRuns());
        type("");
        QCOMPARE(window.Problem(), QString());
        QCOMPARE(ReadStationSettings().expectBoards, std::string());
    }

    // Thirty-two ports: every tile shows, none too small to read.
    void ThirtyTwoPortsFit() {
        ClearAllSettings();
        std::map<int, QString> ports;
        for (int number = 1; number <= 32; ++number) {
            ports[number] = QString("/dev/null-port-%1").arg(number);
        }
        WritePorts(ports);
        CStationWindow window(ParseStationWindowArguments({}), {});
        window.resize(1920, 1080);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.Board().Ports().size(), std::size_t{32});
        for (const std::string& port : window.Board().Ports()) {
            CPortTile* tile = window.Board().Tile(port);
            QVERIFY(tile->isVisible());
            QVERIFY2(tile->width() >= 150 && tile->height() >= 60,
                     qPrintable(QString("%1x%2").arg(tile->width()).arg(tile->height())));
        }
        QCOMPARE(window.Board().Tile("COM32")->Headline(), QString("not started"));
    }

    // Long names are cut in the middle to fit their tile, so that the ends that tell ten ports
    // of one folder, or eight adapters of one maker, apart stay in sight; a control character
    // in a name is shown escaped, never handed to the label.
    void LongNamesKeepTheirEnds() {
        ClearAllSettings();
        std::vector<std::string> names;
        for (int number = 10; number <= 19; ++number) {
            names.push_back("/tmp/hostile/win/w32/p" + std::to_string(number));
        }
        for (int serial = 1; serial <= 8; ++serial) {
            names.push_back("/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285B" +
                            std::to_string(serial) + "-if00-port0");
        }
        names.push_back("/tmp/hostile/\x1B]0;owned\x07/p1");
        CStationWindow window(ParseStationWindowArguments(names), {});
        window.resize(960, 600);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        std::set<QString> shown;
        for (const std::string& port : window.Board().Ports()) {
            const CPortTile* tile = window.Board().Tile(port);
            const QString name = tile->Name();
            shown.insert(name);
            const QLabel* label = nullptr;
            for (const QLabel* child : tile->findChildren<QLabel*>()) {
                label = child->text() == name ? child : label;
            }
            QVERIFY(label != nullptr);
            QVERIFY2(QFontMetrics(label->font()).horizontalAdvance(name) <= tile->width(),
                     qPrintable(name));
            QVERIFY(!name.contains(QChar(0x1B)) && !name.contains(QChar(0x07)));
            const std::string printable = PrintableText(port);
            QVERIFY2(name.endsWith(QString::fromStdString(printable.substr(printable.size() - 6))),
                     qPrintable(name));
        }
        // Each still tells its port apart.
        QCOMPARE(shown.size(), names.size());
        // The whole name, escaped, is the name's tool tip.
        const QList<QLabel*> labels = window.Board().Tile(names.back())->findChildren<QLabel*>();
        QVERIFY(std::any_of(labels.begin(), labels.end(), [&](const QLabel* label) {
            return label->toolTip() == QString::fromStdString(PrintableText(names.back()));
        }));
    }

    // A command line that cannot be used says what is wrong; the ports, the watch and the
    // options otherwise go in as written.
    void CommandLine_data() {
        QTest::addColumn<QStringList>("line");
        QTest::addColumn<QString>("error");
        QTest::newRow("ports and log")
            << QStringList{"--log", "/l.jsonl", "COM1", "/dev/ttyUSB0"} << QString();
        QTest::newRow("value after =") << QStringList{"--log=/l.jsonl", "COM1"} << QString();
        QTest::newRow("unknown option")
            << QStringList{"--json", "COM1"} << QString("unknown option --json");
        QTest::newRow("a flag with a value")
            << QStringList{"--help=yes"} << QString("option --help takes no value");
        QTest::newRow("no value") << QStringList{"COM1", "--log"}
                                  << QString("option --log needs a value");
        QTest::newRow("relative watch")
            << QStringList{"--watch", "usb-*"} << QString("--watch takes an absolute pattern");
        QTest::newRow("language") << QStringList{"--language", "fr"}
                                  << QString("--language takes en or zh");
        QTest::newRow("zero timeout") << QStringList{"--reply-timeout", "0"}
                                      << QString("option --reply-timeout takes seconds above 0");
        QTest::newRow("timeout text") << QStringList{"--reply-timeout", "10s"}
                                      << QString("option --reply-timeout takes seconds above 0");
        // Read as velnor reads a wait: plain decimals, at most three of them.
        QTest::newRow("timeout as an exponent")
            << QStringList{"--reply-timeout", "1e3"}
            << QString("option --reply-timeout takes seconds above 0 and at most 86400, with at "
                       "most three decimals");
        QTest::newRow("timeout finer than a millisecond")
            << QStringList{"--reply-timeout", "0.0005"}
            << QString("option --reply-timeout takes seconds above 0");
        QTest::newRow("unknown board") << QStringList{"--expect-board", "1903,ZZ99"}
                                       << QString("option --expect-board: no board");
        QTest::newRow("empty board") << QStringList{"--expect-board", "1903,"}
                                     << QString("option --expect-board takes board codes");
    }
    void CommandLine() {
        QFETCH(QStringList, line);
        QFETCH(QString, error);
        std::vector<std::string> arguments;
        for (const QString& argument : line) {
            arguments.push_back(argument.toStdString());
        }
        const StationWindowArguments parsed = ParseStationWindowArguments(arguments);
        if (!error.isEmpty()) {
            QVERIFY2(QString::fromStdString(parsed.error).startsWith(error), parsed.error.c_str());
            return;
        }
        QCOMPARE(parsed.error, std::string());
        QCOMPARE(parsed.logFile.value_or(""), std::string("/l.jsonl"));
        QCOMPARE(parsed.ports.front(), std::string("COM1"));
    }

    // The program's own error for a line it cannot use quotes what was typed, escaped: a
    // terminal never gets the bytes it would obey.
    void CommandLineErrorIsPrintedEscaped() {
        QProcess program;
        program.start(qEnvironmentVariable("VELNOR_BIN_DIR") + "/velnor-station",
                      QStringList{QString("--title\x1b]0;owned\x07")});
        QVERIFY(program.waitForFinished(20000));
        QCOMPARE(program.exitCode(), 2);
        const QByteArray error = program.readAllStandardError();
        QVERIFY2(error.contains("velnor-station: error: unknown option --title\\x1B]0;owned\\x07"),
                 error.constData());
        QVERIFY(!error.contains('\x1b'));
    }

    // The layout gives the largest tiles: one port fills the area, thirty-two still fit.
    void TileColumnsScale() {
        QCOMPARE(TileColumns(1, 1200, 600), 1);
        QCOMPARE(TileColumns(4, 2000, 400), 4);
        QCOMPARE(TileColumns(4, 800, 800), 2);
        const int columns = TileColumns(32, 1600, 800);
        QVERIFY(columns >= 6 && columns <= 8);
    }

    // The window's words in Chinese, through Qt's translation system.
    void ChineseWords() {
        QCOMPARE(ChooseStationLanguage("", "zh_CN"), std::string("zh"));
        QCOMPARE(ChooseStationLanguage("", "de_DE"), std::string("en"));
        QCOMPARE(ChooseStationLanguage("en", "zh_TW"), std::string("en"));
        const CStationLanguage chinese("zh");
        QVERIFY(chinese.Loaded());
        QCOMPARE(CPortTile::tr("waiting for a receiver"), QString::fromUtf8("等待接收机"));
        QCOMPARE(CPortTile::tr("PASS"), QString::fromUtf8("通过"));
        QCOMPARE(CStationWindow::tr("E&xpected boards:"), QString::fromUtf8("预期板卡(&X)："));
    }

    // A firmware folder that cannot be used starts nothing, and says why.
    void AnUnusableFirmwareFolderStartsNothing() {
        ClearAllSettings();
        WritePorts({{1, "/dev/null-port-never-opened"}});
        QTemporaryDir folder;
        for (const QString& firmware : {folder.filePath("missing"), QString("relative/folder")}) {
            CStationWindow window(
                ParseStationWindowArguments({"--log", folder.filePath("log.jsonl").toStdString(),
                                             "--firmware", firmware.toStdString(), "COM1"}),
                {});
            window.StartAll();
            QVERIFY2(window.Problem().startsWith("the firmware folder cannot be used:"),
                     qPrintable(window.Problem()));
            QVERIFY(!window.Bench().AnyRuns());
            QVERIFY(!window.Board().View("COM1")->running);
        }
    }

    // The tones are well-formed WAV files (16-bit mono PCM of the length asked for), and a pass
    // sounds only when asked for.
    void Sounds() {
        const std::vector<std::uint8_t> wav = MakeToneWav({{440, 100}, {0, 50}}, 8000);
        const auto word = [&](std::size_t at) {
            return static_cast<std::uint32_t>(wav[at] | wav[at + 1] << 8 | wav[at + 2] << 16 |
                                              wav[at + 3] << 24);
        };
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(wav.data()), 4), QByteArray("RIFF"));
        QCOMPARE(word(4), static_cast<std::uint32_t>(wav.size() - 8));
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(wav.data()) + 8, 8),
                 QByteArray("WAVEfmt "));
        QCOMPARE(word(24), 8000u);                   // samples per second
        QCOMPARE(word(40), 2u * 8000 * 150 / 1000);  // 150 ms of 16-bit samples
        QCOMPARE(wav.size(), std::size_t{44 + 2400});

        CStationSound sound;
        sound.Passed();
        sound.Failed();
        QCOMPARE(sound.PassesSounded(), 0);
        QCOMPARE(sound.FailuresSounded(), 1);
        sound.SetSuccessSound(true);
        sound.Passed();
        QCOMPARE(sound.PassesSounded(), 1);
    }
};

VELNOR_GUI_TEST_MAIN(StationWindowSetupTest)

#include "StationWindowSetupTest.moc"
