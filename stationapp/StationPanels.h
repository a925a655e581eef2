#pragma once
// The panels under the tiles: the counts (the session's totals and per board; the counts since
// the log began have their own box, filled once the station reads them from its log) and the
// last records as a table, newest first.

#include <QGroupBox>
#include <QWidget>
#include <map>
#include <string>

#include "portrun/UtcTime.h"
#include "station/StationPort.h"
#include "stationapp/TileModel.h"

class QLabel;
class QTableWidget;

class CTotalsPanel final : public QWidget {
    Q_OBJECT
public:
    explicit CTotalsPanel(QWidget* parent = nullptr);

    // The session's counts: every port's, and per board.
    void ShowSession(const TileCounts& totals,
                     const std::map<std::string, StationBoardTally>& boards);
    // The counts since the log began; the box shows once they are given.
    void ShowSinceLogBegan(const TileCounts& totals,
                           const std::map<std::string, StationBoardTally>& boards);

    QString SessionText() const;
    QTableWidget* BoardTable() const { return sessionBoards_; }
    // The counts since the log began; empty while the box is not shown.
    QString SinceLogBeganText() const;
    QTableWidget* LogBoardTable() const { return logBoards_; }

private:
    QLabel* session_;
    QTableWidget* sessionBoards_;
    QGroupBox* sinceLogBegan_;
    QLabel* logTotals_;
    QTableWidget* logBoards_;
};

class CRecordsTable final : public QWidget {
    Q_OBJECT
public:
    // The table keeps this many records; the log keeps them all.
    static constexpr int kRows = 500;

    explicit CRecordsTable(QWidget* parent = nullptr);
    // An update that ended (`update`: as it ended), recorded at `when`.
    void Add(WallTime when, const std::string& port, const PortRunStatus& update);
    QTableWidget* Table() const { return table_; }

private:
    QTableWidget* table_;
};
