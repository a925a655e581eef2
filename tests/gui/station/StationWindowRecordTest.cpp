// What the station window puts into the record and reads back from it: the operator, the lot
// and the tool in every record; the counts since the log began carried on over a restart of the
// window and of a port (receivers numbered on), a note in the log counted as no receiver; the
// expected boards of a bench.

#include <QFileInfo>
#include <QJsonArray>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <map>
#include <string>
#include <vector>

#include "FileSizeLimit.h"
#include "GuiTestSupport.h"
#include "StationBenchFixture.h"
#include "stationapp/PortTile.h"
#include "stationapp/StationPanels.h"
#include "stationapp/StationWindow.h"
#include "stationapp/TileBoard.h"

using namespace std::chrono_literals;

namespace {

// Bounds that only stop a broken run from hanging the suite.
constexpr auto kBenchDeadline = 90s;

// Per board since the log began: "passed/failed".
std::map<QString, QString> LogBoards(CStationWindow& window) {
    QTableWidget* boards = window.Totals().LogBoardTable();
    std::map<QString, QString> perBoard;
    for (int row = 0; row < boards->rowCount(); ++row) {
        perBoard[boards->item(row, 0)->text()] =
            boards->item(row, 2)->text() + "/" + boards->item(row, 3)->text();
    }
    return perBoard;
}

void Type(CStationWindow& window, const char* name, const QString& text) {
    auto* edit = window.findChild<QLineEdit*>(name);
    QVERIFY2(edit != nullptr, name);
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, text);
    QTest::keyClick(edit, Qt::Key_Return);
}

}  // namespace

class StationWindowRecordTest : public QObject {
    Q_OBJECT

private slots:
    // The window started on a log an earlier run wrote (two receivers on COM1, and a damaged
    // line): it warns of the line once, shows the log's counts and numbers COM1's next
    // receivers on from 3. Every record carries the operator, the lot and the tool; a new
    // operator goes to the port when it is started again, and its receivers go on numbering.
    void ARestartedWindowCarriesTheLogOn() {
        CBench bench({{"--receivers", "3", "--gap-ms", "2500", "--board", "1903"}});
        {
            QFile log(bench.LogPath());
            QVERIFY(log.open(QIODevice::WriteOnly));
            const char* const lines[] = {
                "{\"schema\":2,\"port\":\"COM1\",\"receiver\":1,\"result\":\"completed\","
                "\"board\":\"1903\",\"image\":\"H\"}\n",
                "{\"schema\":2,\"port\":\"COM1\",\"receiver\":2,\"result\":\"failed\","
                "\"board\":\"TM3A\",\"image\":\"dual\"}\n",
                "{\"schema\":2,\"port\":\"CO\n"};
            for (const char* line : lines) {
                log.write(line);
            }
        }
        StationSettings settings;
        settings.operatorName = "Li Wei";
        settings.lot = "L2026-118";
        StationOptions tool;
        tool.toolVersion = "9.8.7";
        tool.toolCommit = "abc1234";
        CStationWindow window(bench.Arguments(), settings, tool);
        window.show();
        window.StartAll();
        QVERIFY2(window.Problem().contains("could not be read"), qPrintable(window.Problem()));
        QVERIFY2(window.Problem().endsWith(": 1."), qPrintable(window.Problem()));
        QCOMPARE(window.Totals().SinceLogBeganText(),
                 QString("passed 1   failed 1   interrupted 0"));

        QVERIFY(WaitFor([&] { return bench.RecordCount() >= 3; }, kBenchDeadline));
        // Changed while the port runs: the port keeps what it started with, and the window says
        // so.
        Type(window, "operator", "Zhang San");
        QVERIFY2(window.Problem().contains("when it starts"), qPrintable(window.Problem()));
        QVERIFY(WaitFor([&] { return bench.RecordCount() >= 4; }, kBenchDeadline));
        // Stopped and started again, between the second receiver and the third.
        QTest::mouseClick(window.Board().Tile("COM1")->ToggleButton(), Qt::LeftButton);
        QVERIFY(WaitFor([&] { return !window.Bench().AnyRuns(); }, 10s));
        QTest::mouseClick(window.Board().Tile("COM1")->ToggleButton(), Qt::LeftButton);
        QVERIFY(window.Bench().Runs("COM1"));
        QVERIFY(WaitFor([&] { return bench.RecordCount() >= 5; }, kBenchDeadline));
        QVERIFY(WaitFor(
            [&] {
                return window.Totals().SinceLogBeganText() == "passed 4   failed 1   interrupted 0";
            },
            5s));
        QCOMPARE(LogBoards(window), (std::map<QString, QString>{{"1903", "4/0"}, {"TM3A", "0/1"}}));
        // The session's own counts start from this run.
        QCOMPARE(window.Totals().SessionText(), QString("passed 3   failed 0   interrupted 0"));

        const std::vector<QJsonObject> records = ReadRecords(bench.LogPath());
        QCOMPARE(records.size(), std::size_t{5});
        const QString operators[] = {"Li Wei", "Li Wei", "Zhang San"};
        for (std::size_t i = 0; i < 3; ++i) {
            const QJsonObject& record = records[i + 2];
            QCOMPARE(record["result"].toString(), QString("completed"));
            QCOMPARE(record["receiver"].toInt(), static_cast<int>(i + 3));
            QCOMPARE(record["tags"].toObject()["operator"].toString(), operators[i]);
            QCOMPARE(record["tags"].toObject()["lot"].toString(), QString("L2026-118"));
            QCOMPARE(record["tool"].toObject()["version"].toString(), QString("9.8.7"));
            QCOMPARE(record["tool"].toObject()["commit"].toString(), QString("abc1234"));
        }
    }

    // A log that holds a note of --on-result failures (written by velnor station) besides its
    // records: the window counts the records alone, no receiver for the note, and takes the
    // note for no damaged line.
    void ANoteInTheLogIsNoReceiver() {
        CBench bench({{"--receivers", "1", "--gap-ms", "2500", "--board", "1903"}});
        {
            QFile log(bench.LogPath());
            QVERIFY(log.open(QIODevice::WriteOnly));
            log.write("{\"schema\":2,\"port\":\"COM1\",\"receiver\":1,\"result\":\"completed\","
                      "\"board\":\"1903\",\"image\":\"H\"}\n"
                      "{\"schema\":2,\"kind\":\"hook-failure\",\"port\":\"COM1\","
                      "\"hook_failure\":\"receiver 1: notify exited with status 3\"}\n");
        }
        CStationWindow window(bench.Arguments(), {});
        window.show();
        window.StartAll();
        QVERIFY2(!window.Problem().contains("could not be read"), qPrintable(window.Problem()));
        QCOMPARE(window.Totals().SinceLogBeganText(),
                 QString("passed 1   failed 0   interrupted 0"));
        // Numbered on from the record's receiver: the next is 2.
        QVERIFY(WaitFor([&] { return bench.RecordCount() >= 3; }, kBenchDeadline));
        const std::vector<QJsonObject> records = ReadRecords(bench.LogPath());
        QCOMPARE(records.back()["receiver"].toInt(), 2);
    }

    // A record the log refuses (the file may grow no more: the system's limit on a file's size
    // stands in for a full disk) is in no count and no last record: the tile says the record
    // was not written, and the counts since the log began are what the log holds.
    void ARecordTheLogRefusedIsNotCounted() {
        CBench bench({{"--receivers", "1", "--board", "1903"}});
        {
            QFile log(bench.LogPath());
            QVERIFY(log.open(QIODevice::WriteOnly));
            log.write(
                "{\"schema\":2,\"port\":\"COM1\",\"receiver\":1,\"result\":\"completed\","
                "\"board\":\"1903\",\"image\":\"H\"}\n");
        }
        CStationWindow window(bench.Arguments(), {});
        window.show();
        window.StartAll();
        QCOMPARE(window.Totals().SinceLogBeganText(),
                 QString("passed 1   failed 0   interrupted 0"));
        {
            const CFileSizeLimit full(
                static_cast<std::uintmax_t>(QFileInfo(bench.LogPath()).size()));
            QVERIFY(
                WaitFor([&] { return window.Board().View("COM1")->state == TileState::LogFailed; },
                        kBenchDeadline));
            QVERIFY(WaitFor([&] { return !window.Bench().AnyRuns(); }, 10s));
        }
        QCOMPARE(bench.RecordCount(), std::size_t{1});
        QCOMPARE(window.Board().Tile("COM1")->Headline(), QString("FAIL: record not written"));
        QCOMPARE(window.Totals().SinceLogBeganText(),
                 QString("passed 1   failed 0   interrupted 0"));
        QCOMPARE(window.Totals().SessionText(), QString("passed 0   failed 0   interrupted 0"));
        QCOMPARE(window.Records().Table()->rowCount(), 0);
    }

    // --expect-board 1903 on a bench of a 1903 and a TM3A: the TM3A is refused before any block,
    // recorded as unexpected-board and shown failed on its tile; the 1903 is updated.
    void ExpectedBoardsRefuseAnotherBoard() {
        CBench bench(
            {{"--receivers", "1", "--board", "1903"}, {"--receivers", "1", "--board", "TM3A"}});
        CStationWindow window(bench.Arguments({"--expect-board", "1903"}), {});
        window.show();
        QCOMPARE(window.findChild<QLineEdit*>("expectBoards")->text(), QString("1903"));
        window.StartAll();
        QVERIFY(WaitFor([&] { return bench.RecordCount() >= 2; }, kBenchDeadline));
        std::map<QString, QJsonObject> byPort;
        for (const QJsonObject& record : ReadRecords(bench.LogPath())) {
            byPort[record["port"].toString()] = record;
        }
        QCOMPARE(byPort["COM1"]["result"].toString(), QString("completed"));
        QCOMPARE(byPort["COM2"]["result"].toString(), QString("failed"));
        QCOMPARE(byPort["COM2"]["reason"].toString(), QString("unexpected-board"));
        QCOMPARE(byPort["COM2"]["board"].toString(), QString("TM3A"));
        QCOMPARE(byPort["COM2"]["blocks_sent"].toInt(), 0);
        QVERIFY(
            WaitFor([&] { return window.Board().View("COM2")->state == TileState::Failed; }, 5s));
        CPortTile* refused = window.Board().Tile("COM2");
        QCOMPARE(refused->Headline(), QString("FAIL"));
        QVERIFY2(refused->Detail().contains("not a board this bench expects"),
                 qPrintable(refused->Detail()));
        QVERIFY(
            WaitFor([&] { return window.Board().View("COM1")->state == TileState::Passed; }, 5s));
        window.close();
        // Nothing but probes reached the refused receiver.
        auto served = CSimProcess::ParseSummary(bench.Sim(2).Stop());
        QCOMPARE(served["receiver.1.transfers"], std::string("0"));
    }
};

VELNOR_GUI_TEST_MAIN(StationWindowRecordTest)

#include "StationWindowRecordTest.moc"
