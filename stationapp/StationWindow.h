#pragma once
// The station window: one tile per port, the session's counts and those since the log began, the
// last records, and what the bench runs with (the firmware folder, the log, the operator, the
// lot, the expected boards: kept in the settings as they are set). Start and Stop for each port
// on its tile and for all of them (F5, F6). A port takes the operator and the lot (its records'
// tags) and the expected boards when it starts.
//
// Closing the window (or a stop signal, which closes it) stops every port: an update in
// progress ends as interrupted and is recorded before the window goes.
//
// User-interface thread only.

#include <QMainWindow>
#include <memory>
#include <string>

#include "settings/StationSettings.h"
#include "stationapp/StationBench.h"
#include "stationapp/StationSound.h"
#include "stationapp/StationWindowArguments.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class CTileBoard;
class CTotalsPanel;
class CRecordsTable;

class CStationWindow final : public QMainWindow, private IBenchView {
    Q_OBJECT
public:
    // `base`: what every port starts with besides the window's own settings (the tool's version
    // and commit, as the program knows them).
    CStationWindow(const StationWindowArguments& arguments, StationSettings settings,
                   const StationOptions& base = {});
    ~CStationWindow() override;

    // Starts every port and the watch: what the command line's ports do once the window shows.
    void StartAll();
    void StopAll();
    bool StartsAtOnce() const { return startAtOnce_; }

    CTileBoard& Board() const { return *board_; }
    CTotalsPanel& Totals() const { return *totals_; }
    CRecordsTable& Records() const { return *records_; }
    CStationSound& Sound() { return sound_; }
    CStationBench& Bench() { return bench_; }
    // The problem the window shows above the tiles; empty when none.
    QString Problem() const;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void OnPortEvent(const std::string& port, const CStationPort::Event& event) override;
    void OnDeviceLeftOut(const std::string& path) override;
    void OnStationEnded(const std::vector<std::string>& ports) override;
    void OnNewsTaken() override;

    QWidget* MakeSettingsBar();
    void Toggle(const std::string& port);
    void ShowProblem(const QString& problem);
    // After a Start: its error, or what reading the log found, and the counts since it began.
    void ShowStarted(const std::string& error);
    void ShowLogCounts();
    // The expected boards as typed in the field; false (and the problem shown) when unusable.
    bool TakeExpectedBoards();
    // The operator, the lot and the expected boards, for the ports started next.
    void HandRunSettings();
    void SaveSettings();
    void Refresh();

    StationSettings settings_;
    std::string logFile_;                      // this run's: the setting, or --log
    std::string firmwareFolder_;               // this run's: the setting, or --firmware
    std::vector<std::string> expectedBoards_;  // this run's: the setting, or --expect-board
    QString expectProblem_;                    // why the field's boards cannot be used
    bool startAtOnce_ = false;
    CStationSound sound_;
    CStationBench bench_;
    QLineEdit* folderEdit_ = nullptr;
    QLineEdit* logEdit_ = nullptr;
    QLineEdit* operatorEdit_ = nullptr;
    QLineEdit* lotEdit_ = nullptr;
    QLineEdit* expectEdit_ = nullptr;
    QCheckBox* successSound_ = nullptr;
    QPushButton* startAll_ = nullptr;
    QPushButton* stopAll_ = nullptr;
    QPushButton* folderBrowse_ = nullptr;
    QPushButton* logBrowse_ = nullptr;
    QLabel* problem_ = nullptr;
    CTileBoard* board_ = nullptr;
    CTotalsPanel* totals_ = nullptr;
    CRecordsTable* records_ = nullptr;
};
