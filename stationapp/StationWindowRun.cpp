// The station window's part in starting ports: what it hands them (the operator and the lot as
// their records' tags, the expected boards) and what it shows of the log they write to (what
// reading it found, and the counts since it began).

#include <QLineEdit>
#include <optional>

#include "portrun/BoardExpectation.h"
#include "stationapp/LogCounts.h"
#include "stationapp/StationPanels.h"
#include "stationapp/StationWindow.h"

bool CStationWindow::TakeExpectedBoards() {
    const std::string typed = expectEdit_->text().trimmed().toStdString();
    std::vector<std::string> codes;
    std::string error;
    if (!typed.empty() && !AddExpectedBoards(typed, codes, error)) {
        expectProblem_ =
            tr("The expected boards \"%1\" cannot be used: write board codes separated by "
               "commas, such as 1903,1955 (velnor boards lists them).")
                .arg(QString::fromStdString(typed));
        ShowProblem(expectProblem_);
        return false;
    }
    if (!expectProblem_.isEmpty()) {
        expectProblem_.clear();
        ShowProblem({});
    }
    expectedBoards_ = std::move(codes);
    // Shown as they are compared: normalised.
    expectEdit_->setText(QString::fromStdString(ExpectedBoardsList(expectedBoards_)));
    return true;
}

void CStationWindow::HandRunSettings() {
    std::vector<StationTag> tags;
    if (!settings_.operatorName.empty()) {
        tags.emplace_back("operator", settings_.operatorName);
    }
    if (!settings_.lot.empty()) {
        tags.emplace_back("lot", settings_.lot);
    }
    bench_.SetTags(std::move(tags));
    bench_.SetExpectedBoards(expectedBoards_);
}

void CStationWindow::ShowStarted(const std::string& error) {
    ShowProblem(QString::fromStdString(error));
    if (!error.empty()) {
        return;
    }
    if (const std::optional<StationHistory> read = bench_.TakeLogRead()) {
        // Said once, when the log is opened; the station runs on whatever it holds.
        const QString log = QString::fromStdString(bench_.LogPath());
        QStringList warnings;
        if (!read->error.empty()) {
            warnings << tr("The log %1 could not be read (%2): its counts start from zero.")
                            .arg(log, QString::fromStdString(read->error));
        }
        if (read->cutShort) {
            warnings << tr("The log %1 is larger than %2 MiB: the counts go on from its last %2 "
                           "MiB only.")
                            .arg(log)
                            .arg(kHistoryBytes / (1024 * 1024));
        }
        if (read->unreadable > 0) {
            warnings << tr("Lines of the log %1 that could not be read (damaged, or written by a "
                           "newer velnor) are not counted: %2.")
                            .arg(log)
                            .arg(read->unreadable);
        }
        ShowProblem(warnings.join('\n'));
    }
    ShowLogCounts();
}

void CStationWindow::ShowLogCounts() {
    if (bench_.LogPath().empty()) {
        return;
    }
    const SummedCounts sum = SumCounts(bench_.SinceLogBegan());
    totals_->ShowSinceLogBegan(sum.totals, sum.boards);
}
