/*
 * Shows counts and ended updates in read-only tables. The counts arrive as complete totals and
 * tallies, and each call rewrites the label and table it concerns, so nothing is added up here.
 * The records table instead grows by one row per ended update and drops its oldest beyond a cap.
 * Parent widgets own everything created here.
 */
#include "stationapp/StationPanels.h"

#include <QDateTime>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>

#include "portrun/RunWords.h"
#include "station/StationRecord.h"
#include "stationapp/PortTile.h"

namespace {

QTableWidget* MakeTable(QWidget* parent, const QStringList& headers) {
    auto* table = new QTableWidget(0, static_cast<int>(headers.size()), parent);
    table->setHorizontalHeaderLabels(headers);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->verticalHeader()->setVisible(false);
    table->horizontalHeader()->setStretchLastSection(true);
    return table;
}

QTableWidgetItem* Cell(const QString& text) {
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    return item;
}

// Replaces the whole content: the row count follows the map, so boards no longer in it lose their
// rows, and rows come in the map's key order. Each setItem deletes the cell it replaces.
void FillBoards(QTableWidget* table, const std::map<std::string, StationBoardTally>& boards) {
    table->setRowCount(static_cast<int>(boards.size()));
    int row = 0;
    for (const auto& [board, tally] : boards) {
        table->setItem(row, 0, Cell(QString::fromStdString(board)));
        table->setItem(row, 1, Cell(QString::fromStdString(tally.image)));
        table->setItem(row, 2, Cell(QString::number(tally.completed)));
        table->setItem(row, 3, Cell(QString::number(tally.failed)));
        table->setItem(row, 4, Cell(QString::number(tally.interrupted)));
        ++row;
    }
}

// A free function has no tr of its own; borrowing the panel's puts these words in that class's
// translation context.
QString TotalsText(const TileCounts& totals) {
    return CTotalsPanel::tr("passed %1   failed %2   interrupted %3")
        .arg(totals.completed)
        .arg(totals.failed)
        .arg(totals.interrupted);
}

// The order must match the column numbers FillBoards writes to.
QStringList BoardHeaders() {
    return {CTotalsPanel::tr("Board"), CTotalsPanel::tr("Image"), CTotalsPanel::tr("Passed"),
            CTotalsPanel::tr("Failed"), CTotalsPanel::tr("Interrupted")};
}

}  // namespace

// The box is created before the label and table that take it as parent, so the order of the
// members in the class matters. The session's label and table start as children of the panel and
// move into their box when its layout takes them.
CTotalsPanel::CTotalsPanel(QWidget* parent)
    : QWidget(parent),
      session_(new QLabel(this)),
      sessionBoards_(MakeTable(this, BoardHeaders())),
      sinceLogBegan_(new QGroupBox(tr("Since the log began"), this)),
      logTotals_(new QLabel(sinceLogBegan_)),
      logBoards_(MakeTable(sinceLogBegan_, BoardHeaders())) {
    auto* sessionBox = new QGroupBox(tr("This session"), this);
    auto* sessionLayout = new QVBoxLayout(sessionBox);
    sessionLayout->addWidget(session_);
    sessionLayout->addWidget(sessionBoards_);
    auto* logLayout = new QVBoxLayout(sinceLogBegan_);
    logLayout->addWidget(logTotals_);
    logLayout->addWidget(logBoards_);
    // Shown once the counts from the log are given.
    sinceLogBegan_->hide();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(sessionBox);
    layout->addWidget(sinceLogBegan_);
    QFont font = session_->font();
    // Relative to the font in use: 10 points become 14.
    font.setPointSizeF(font.pointSizeF() * 1.4);
    font.setBold(true);
    session_->setFont(font);
    ShowSession({}, {});
}

void CTotalsPanel::ShowSession(const TileCounts& totals,
                               const std::map<std::string, StationBoardTally>& boards) {
    session_->setText(TotalsText(totals));
    FillBoards(sessionBoards_, boards);
}

void CTotalsPanel::ShowSinceLogBegan(const TileCounts& totals,
                                     const std::map<std::string, StationBoardTally>& boards) {
    logTotals_->setText(TotalsText(totals));
    FillBoards(logBoards_, boards);
    sinceLogBegan_->show();
}

QString CTotalsPanel::SessionText() const {
    return session_->text();
}

// Asks isHidden, not isVisible: the latter is also false while the window itself is not shown,
// which would lose counts already given.
QString CTotalsPanel::SinceLogBeganText() const {
    return sinceLogBegan_->isHidden() ? QString() : logTotals_->text();
}

// The headers stand in the order of the columns 0 to 5 that Add fills.
CRecordsTable::CRecordsTable(QWidget* parent)
    : QWidget(parent),
      table_(MakeTable(
          this, {tr("Time"), tr("Port"), tr("Board"), tr("Image"), tr("Result"), tr("Seconds")})) {
    auto* box = new QGroupBox(tr("Last records"), this);
    auto* boxLayout = new QVBoxLayout(box);
    boxLayout->addWidget(table_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(box);
}

void CRecordsTable::Add(WallTime when, const std::string& port, const PortRunStatus& update) {
    const auto milliseconds =
        std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count();
    const QString time =
        QDateTime::fromMSecsSinceEpoch(milliseconds).toLocalTime().toString("HH:mm:ss");
    const std::string result = StationResult(update);
    // Any result other than these two words reads as FAIL.
    QString resultText = result == "completed"     ? tr("PASS")
                         : result == "interrupted" ? tr("interrupted")
                                                   : tr("FAIL");
    // An interruption is already named by the result, so only other reasons are appended, after a
    // colon.
    if (update.reason != FailureReason::None && update.reason != FailureReason::Interrupted) {
        resultText += ": " + ReasonWords(update.reason);
    }
    // Inserting at the top pushes older records down, which keeps the newest first.
    table_->insertRow(0);
    table_->setItem(0, 0, Cell(time));
    table_->setItem(0, 1, Cell(QString::fromStdString(port)));
    table_->setItem(0, 2, Cell(QString::fromStdString(BoardText(update))));
    table_->setItem(0, 3, Cell(QString::fromStdString(ImageName(update))));
    table_->setItem(0, 4, Cell(resultText));
    table_->setItem(0, 5, Cell(QString::number(update.seconds, 'f', 1)));
    // With 500 rows kept, the 501st record cuts off the bottom row, the oldest.
    if (table_->rowCount() > kRows) {
        table_->setRowCount(kRows);
    }
}
