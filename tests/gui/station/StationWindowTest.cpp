// The station window as an operator uses it: benches of simulated receivers on pseudo-terminals
// mapped in a temporary Ports group, the ports started from the command line, every receiver
// recorded once in the log and the tiles, counts and records table showing what happened;
// failures on one port while the others go on; closing the window (or a signal) during an
// update; one port stopped and started alone; a watched device.

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <csignal>
#include <map>
#include <memory>
#include <vector>

#include "GuiTestSupport.h"
#include "StationBenchFixture.h"
#include "sim/SimProcess.h"
#include "stationapp/PortTile.h"
#include "stationapp/StationPanels.h"
#include "stationapp/StationWindow.h"
#include "stationapp/TileBoard.h"

using namespace std::chrono_literals;

namespace {

// Bounds that only stop a broken run from hanging the suite.
constexpr auto kBenchDeadline = 90s;

std::vector<std::string> Receivers(const std::string& boards, std::vector<std::string> extra = {}) {
    std::vector<std::string> arguments{"--receivers", "3", "--gap-ms", "2500", "--boards", boards};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    return arguments;
}

}  // namespace

class StationWindowTest : public QObject {
    Q_OBJECT

private slots:
    // Four benches of three receivers; on COM3 the first receiver stops answering (its update
    // fails, the next two pass), on COM4 the last one reports a board no image is for. Every
    // receiver is recorded once; the other ports go on undisturbed.
    void FourBenchesEveryReceiverRecordedOnce() {
        CBench bench({Receivers("1903,TM3A,19S5"), Receivers("TM3A,1903,1903"),
                      Receivers("1903,1903,TM3A", {"--drop-ack", "5"}),
                      Receivers("1903,TM3A,19S6")});
        CStationWindow window(bench.Arguments(), {});
        window.show();
        QVERIFY(window.StartsAtOnce());
        window.StartAll();
        QCOMPARE(window.Problem(), QString());
        QVERIFY2(WaitFor([&] { return bench.RecordCount() >= 12; }, kBenchDeadline),
                 qPrintable(QString::number(bench.RecordCount())));
        // Every record is in, and its event with it.
        QVERIFY(WaitFor([&] { return window.Records().Table()->rowCount() >= 12; }, 5s));

        const std::vector<QJsonObject> records = ReadRecords(bench.LogPath());
        QCOMPARE(records.size(), std::size_t{12});
        std::map<QString, std::vector<QJsonObject>> byPort;
        for (const QJsonObject& record : records) {
            byPort[record["port"].toString()].push_back(record);
        }
        for (const auto& [port, own] : byPort) {
            QCOMPARE(own.size(), std::size_t{3});
            for (std::size_t i = 0; i < own.size(); ++i) {
                QCOMPARE(own[i]["receiver"].toInt(), static_cast<int>(i + 1));
            }
        }
        QCOMPARE(byPort["COM3"][0]["result"].toString(), QString("failed"));
        QCOMPARE(byPort["COM3"][0]["reason"].toString(), QString("ack-timeout"));
        QCOMPARE(byPort["COM4"][2]["result"].toString(), QString("failed"));
        QCOMPARE(byPort["COM4"][2]["reason"].toString(), QString("unknown-board"));
        for (const QString port : {"COM1", "COM2"}) {
            for (const QJsonObject& record : byPort[port]) {
                QCOMPARE(record["result"].toString(), QString("completed"));
            }
        }
        // Each receiver of the sims took one transfer (the failed one on COM3 only its first).
        for (std::size_t port = 1; port <= 2; ++port) {
            auto served = CSimProcess::ParseSummary(bench.Sim(port).Stop());
            QCOMPARE(served["receivers"], std::string("3"));
            for (int receiver = 1; receiver <= 3; ++receiver) {
                QCOMPARE(served["receiver." + std::to_string(receiver) + ".transfers"],
                         std::string("1"));
            }
        }

        // The tiles: the last outcome of each port stays, with the port's counts.
        const std::map<std::string, std::pair<QString, QString>> expected{
            {"COM1", {"PASS", "passed 3   failed 0   interrupted 0"}},
            {"COM2", {"PASS", "passed 3   failed 0   interrupted 0"}},
            {"COM3", {"PASS", "passed 2   failed 1   interrupted 0"}},
            {"COM4", {"FAIL", "passed 2   failed 1   interrupted 0"}}};
        for (const auto& [port, shown] : expected) {
            CPortTile* tile = window.Board().Tile(port);
            QVERIFY(tile != nullptr);
            QCOMPARE(tile->Headline(), shown.first);
            QCOMPARE(tile->Counts(), shown.second);
        }
        QVERIFY2(window.Board().Tile("COM4")->Detail().contains("unknown board"),
                 qPrintable(window.Board().Tile("COM4")->Detail()));
        QVERIFY2(window.Board().Tile("COM1")->Detail().startsWith("1955 J in "),
                 qPrintable(window.Board().Tile("COM1")->Detail()));
        QCOMPARE(window.Totals().SessionText(), QString("passed 10   failed 2   interrupted 0"));
        // Per board: 1903 x6 (one failed), TM3A x4, 1955 x1, 19S6 failed x1.
        QTableWidget* boards = window.Totals().BoardTable();
        std::map<QString, QString> perBoard;
        for (int row = 0; row < boards->rowCount(); ++row) {
            perBoard[boards->item(row, 0)->text()] =
                boards->item(row, 2)->text() + "/" + boards->item(row, 3)->text();
        }
        QCOMPARE(perBoard,
                 (std::map<QString, QString>{
                     {"1903", "5/1"}, {"1955", "1/0"}, {"19S6", "0/1"}, {"TM3A", "4/0"}}));
        // Two failures, two alarms; a pass sounds nothing unless asked for.
        QCOMPARE(window.Sound().FailuresSounded(), 2);
        QCOMPARE(window.Sound().PassesSounded(), 0);
        // The table's newest row is the last record.
        QTableWidget* table = window.Records().Table();
        QCOMPARE(table->rowCount(), 12);
        QCOMPARE(table->item(0, 1)->text(), records.back()["port"].toString());

        window.close();
        QCOMPARE(bench.RecordCount(), std::size_t{12});
    }

    // Closing the window during an update: the update ends as interrupted and is recorded, and
    // the tile's port shows it stopped.
    void ClosingDuringAnUpdateRecordsItInterrupted() {
        CBench bench({{"--receivers", "1", "--board", "1903", "--pace", "9600"}});
        CStationWindow window(bench.Arguments(), {});
        window.show();
        window.StartAll();
        QVERIFY(WaitFor(
            [&] {
                const TileView* view = window.Board().View("COM1");
                return view != nullptr && view->state == TileState::Updating && view->percent >= 1;
            },
            kBenchDeadline));
        window.close();
        const std::vector<QJsonObject> records = ReadRecords(bench.LogPath());
        QCOMPARE(records.size(), std::size_t{1});
        QCOMPARE(records[0]["result"].toString(), QString("interrupted"));
        QVERIFY(records[0]["blocks_sent"].toInt() > 0);
        const TileView* view = window.Board().View("COM1");
        QVERIFY(!view->running);
        QCOMPARE(view->counts.interrupted, std::uint64_t{1});
        // The interrupted update counts since the log began too.
        QCOMPARE(window.Totals().SinceLogBeganText(),
                 QString("passed 0   failed 0   interrupted 1"));
        // The operator stopped it: no alarm.
        QCOMPARE(window.Sound().FailuresSounded(), 0);
    }

    // The program itself: started with its ports and log on the command line, it starts them at
    // once; SIGTERM during an update closes the window, records the update as interrupted, and
    // the program ends with 128 + the signal's number.
    void SignalDuringAnUpdateRecordsItInterrupted() {
        CBench bench({{"--receivers", "1", "--board", "1903", "--pace", "9600", "--verbose"}});
        QProcess program;
        QStringList arguments;
        for (const std::string& argument : bench.Arguments().ports) {
            arguments << QString::fromStdString(argument);
        }
        program.start(qEnvironmentVariable("VELNOR_BIN_DIR") + "/velnor-station",
                      QStringList{"--log", bench.LogPath(), "--language", "en"} + arguments);
        QVERIFY(program.waitForStarted());
        QVERIFY2(WaitFor(
                     [&] {
                         return bench.Sim(1).ErrorOutput().find("probe answered with SS") !=
                                std::string::npos;
                     },
                     kBenchDeadline),
                 program.readAllStandardError().constData());
        // Some blocks go out.
        QTest::qWait(500);
        QCOMPARE(bench.RecordCount(), std::size_t{0});
        ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
        QVERIFY(program.waitForFinished(20000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 128 + SIGTERM);
        const std::vector<QJsonObject> records = ReadRecords(bench.LogPath());
        QCOMPARE(records.size(), std::size_t{1});
        QCOMPARE(records[0]["result"].toString(), QString("interrupted"));
        QCOMPARE(records[0]["reason"].toString(), QString("interrupted"));
    }

    // A device path that is not UTF-8 opens the device it names, as velnor opens it: the
    // program takes its arguments as bytes, and its tile stops the port it shows.
    void APathThatIsNotUtf8Opens() {
        CBench bench({{"--receivers", "1", "--board", "1903", "--pace", "9600", "--verbose"}});
        QTemporaryDir folder;
        const std::string link = folder.path().toStdString() + "/port\xFF";
        QCOMPARE(::symlink(bench.Sim(1).DevicePath().c_str(), link.c_str()), 0);
        const auto probed = [&] {
            return bench.Sim(1).ErrorOutput().find("probe answered with SS") != std::string::npos;
        };
        {
            const std::string program =
                qEnvironmentVariable("VELNOR_BIN_DIR").toStdString() + "/velnor-station";
            const std::string log = bench.LogPath().toStdString();
            const char* const argv[] = {program.c_str(), "--log", log.c_str(), "--language", "en",
                                        link.c_str(),    nullptr};
            pid_t pid = 0;
            QCOMPARE(::posix_spawn(&pid, program.c_str(), nullptr, nullptr,
                                   const_cast<char* const*>(argv), environ),
                     0);
            const bool opened = WaitFor(probed, kBenchDeadline);
            ::kill(pid, SIGTERM);
            int status = 0;
            QCOMPARE(::waitpid(pid, &status, 0), pid);
            QVERIFY2(opened, "the port was never probed");
        }
        CStationWindow window(ParseStationWindowArguments({"--log", bench.LogPath().toStdString(),
                                                           "--reply-timeout", "0.5", link}),
                              {});
        window.show();
        window.StartAll();
        QVERIFY(window.Board().View(link)->running);
        QTest::mouseClick(window.Board().Tile(link)->ToggleButton(), Qt::LeftButton);
        QVERIFY(WaitFor([&] { return !window.Board().View(link)->running; }, 10s));
    }

    // Start and Stop on one tile leave the other port running; a port started again carries its
    // counts on.
    void OnePortStopsAndStartsAlone() {
        CBench bench({{"--receivers", "2", "--gap-ms", "2500", "--board", "1903"},
                      {"--receivers", "1", "--board", "TM3A"}});
        CStationWindow window(bench.Arguments(), {});
        window.show();
        window.StartAll();
        QVERIFY(WaitFor([&] { return bench.RecordCount() >= 2; }, kBenchDeadline));
        QVERIFY(WaitFor([&] { return window.Board().View("COM1")->counts.completed == 1; }, 5s));
        QTest::mouseClick(window.Board().Tile("COM2")->ToggleButton(), Qt::LeftButton);
        QVERIFY(WaitFor([&] { return !window.Board().View("COM2")->running; }, 10s));
        QVERIFY(window.Board().View("COM1")->running);
        QCOMPARE(window.Board().Tile("COM2")->ToggleButton()->text(), QString("Start"));
        QVERIFY(WaitFor([&] { return bench.RecordCount() >= 3; }, kBenchDeadline));
        QTest::mouseClick(window.Board().Tile("COM2")->ToggleButton(), Qt::LeftButton);
        QVERIFY(window.Board().View("COM2")->running);
        QCOMPARE(window.Board().View("COM2")->counts.completed, std::uint64_t{1});
        QVERIFY(WaitFor([&] { return window.Board().View("COM1")->counts.completed == 2; }, 5s));
        QCOMPARE(window.Board().Tile("COM1")->Counts(),
                 QString("passed 2   failed 0   interrupted 0"));
        // F6 stops all.
        QTest::keyClick(&window, Qt::Key_F6);
        QVERIFY(WaitFor([&] { return !window.Bench().AnyRuns(); }, 10s));
    }

    // Without a log nothing starts, and the operator is told what to do.
    void NoLogStartsNothing() {
        CBench bench({{"--receivers", "1", "--board", "1903"}});
        CStationWindow window(ParseStationWindowArguments({"COM1"}), {});
        window.StartAll();
        QVERIFY(window.Problem().contains("no log file is set"));
        QVERIFY(!window.Bench().AnyRuns());
    }

    // A watched pattern: a device that appears under it becomes a tile of its own, named by its
    // path, and its receiver is updated and recorded.
    void AWatchedDeviceBecomesATile() {
        QTemporaryDir folder;
        const std::string link = folder.filePath("receiver-a").toStdString();
        CSimProcess sim({"--receivers", "1", "--board", "TM3A", "--link", link});
        ClearAllSettings();
        WritePorts({});
        const QString log = folder.filePath("station.jsonl");
        CStationWindow window(
            ParseStationWindowArguments({"--log", log.toStdString(), "--watch",
                                         folder.filePath("receiver-*").toStdString()}),
            {});
        QVERIFY(window.StartsAtOnce());
        window.StartAll();
        QCOMPARE(window.Problem(), QString());
        QVERIFY(WaitFor([&] { return ReadRecords(log).size() >= 1; }, kBenchDeadline));
        QVERIFY(WaitFor(
            [&] {
                const TileView* view = window.Board().View(link);
                return view != nullptr && view->state == TileState::Passed;
            },
            5s));
        QVERIFY(window.Board().View(link)->watched);
        QCOMPARE(ReadRecords(log)[0]["port"].toString(), QString::fromStdString(link));
        // Its Stop stops the watch.
        QTest::mouseClick(window.Board().Tile(link)->ToggleButton(), Qt::LeftButton);
        QVERIFY(WaitFor([&] { return !window.Bench().WatchRuns(); }, 10s));
    }
};

VELNOR_GUI_TEST_MAIN(StationWindowTest)

#include "StationWindowTest.moc"
