/*
 * Ties the bench that runs the ports to the widgets that show them. The constructor builds the
 * widgets, gives the bench its ports and makes a tile for each. A start, for one port or for all,
 * checks the expected boards, hands over the run's settings, starts the bench and shows what came
 * of it. The bench answers through the On... methods, which update the tiles first and then the
 * records, sounds and counts derived from them.
 */
#include "stationapp/StationWindow.h"

#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

#include "portrun/BoardExpectation.h"
#include "settings/PortSettings.h"
#include "stationapp/StationPanels.h"
#include "stationapp/TileBoard.h"

namespace {

// The ports the window shows without any on the command line: the Ports group's, in order.
std::vector<std::string> PortsGroupNames() {
    std::vector<std::string> names;
    for (const auto& [number, path] : ReadPortSettings().entries) {
        names.push_back("COM" + std::to_string(number));
    }
    return names;
}

QString Text(const std::string& text) {
    return QString::fromStdString(text);
}

// Works on its own copy, so the caller's base stays unchanged; a wait given on the command line
// replaces the one in the base.
StationOptions OptionsOf(const StationWindowArguments& arguments, StationOptions options) {
    if (arguments.blockAckWait) {
        options.blockAckWait = *arguments.blockAckWait;
    }
    return options;
}

}  // namespace

// The initialisers read settings_, not the parameter, which has been moved from by then. The bench
// gets this window as its view while the widget pointers are still null, so the body creates the
// widgets before it calls SetPorts.
CStationWindow::CStationWindow(const StationWindowArguments& arguments, StationSettings settings,
                               const StationOptions& base)
    : settings_(std::move(settings)),
      logFile_(arguments.logFile.value_or(settings_.log)),
      firmwareFolder_(arguments.firmwareFolder.value_or(settings_.folder)),
      startAtOnce_(!arguments.ports.empty() || !arguments.watchPatterns.empty()),
      bench_(*this, OptionsOf(arguments, base)) {
    setWindowTitle(tr("Velnor Station"));
    sound_.SetSuccessSound(settings_.successSound);
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->addWidget(MakeSettingsBar());
    problem_ = new QLabel(central);
    problem_->setWordWrap(true);
    problem_->setTextFormat(Qt::PlainText);
    problem_->setStyleSheet("QLabel { background: #c0141c; color: white; padding: 6px; }");
    problem_->hide();
    layout->addWidget(problem_);
    auto* splitter = new QSplitter(Qt::Vertical, central);
    board_ = new CTileBoard(splitter);
    auto* lower = new QSplitter(Qt::Horizontal, splitter);
    totals_ = new CTotalsPanel(lower);
    records_ = new CRecordsTable(lower);
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 1);
    // Three quarters for the tiles, as the window first shows.
    splitter->setSizes({3000, 1000});
    layout->addWidget(splitter, 1);
    setCentralWidget(central);
    connect(board_, &CTileBoard::ToggleRequested, this,
            [this](const std::string& port) { Toggle(port); });

    // The Ports group stands in only when neither ports nor patterns are given. With a pattern
    // alone the list stays empty and the tiles come as devices appear.
    const std::vector<std::string> names =
        arguments.ports.empty() && arguments.watchPatterns.empty() ? PortsGroupNames()
                                                                   : arguments.ports;
    std::string warnings;
    const std::string error = bench_.SetPorts(names, arguments.watchPatterns, warnings);
    if (!error.empty()) {
        ShowProblem(Text(error));
        // A refused port list still opens the window, with the reason on it, but takes back the
        // automatic start.
        startAtOnce_ = false;
    } else if (!warnings.empty()) {
        ShowProblem(Text(warnings).trimmed());
    } else if (names.empty() && arguments.watchPatterns.empty()) {
        ShowProblem(
            tr("No port to show: write the ports in the Ports group of Dovrel.conf, or "
               "give them on the command line (velnor-station COM1 COM2)."));
    }
    // Only the named ports get a tile here; a watched device gets its tile with its first event,
    // in CTileBoard::Apply.
    for (const ResolvedPort& port : bench_.Ports()) {
        board_->AddPort(port.name, port.device, false);
    }
    if (arguments.expectedBoards) {
        // For this run: the setting stays as it is unless the field is changed.
        expectEdit_->setText(QString::fromStdString(ExpectedBoardsList(*arguments.expectedBoards)));
    }
    // Checks the field whether its text came from the settings or the command line. An unusable
    // one leaves expectProblem_ set, and that blocks every start until the field is put right.
    TakeExpectedBoards();
    Refresh();
    resize(1280, 800);
}

// Finish is called here as well as in closeEvent, because a window can be destroyed without being
// closed.
CStationWindow::~CStationWindow() {
    // Every event is handed over before the tiles go.
    bench_.Finish();
}

void CStationWindow::StartAll() {
    std::vector<std::string> names;
    for (const ResolvedPort& port : bench_.Ports()) {
        names.push_back(port.name);
    }
    // After a refused entry expectedBoards_ still holds the last usable list, so starting now
    // would run the ports with boards other than those in the field.
    if (!expectProblem_.isEmpty()) {
        ShowProblem(expectProblem_);
        return;
    }
    // Must come before Start: a port takes its tags and boards when it starts.
    HandRunSettings();
    ShowStarted(bench_.Start(names, true, logFile_, firmwareFolder_));
    Refresh();
}

void CStationWindow::StopAll() {
    bench_.StopAll();
}

void CStationWindow::Toggle(const std::string& port) {
    const TileView* view = board_->View(port);
    if (view == nullptr) {
        return;
    }
    // Stopping needs no valid board list, so this comes before that check. The tile goes idle
    // later, when the bench reports the end through OnStationEnded.
    if (view->running) {
        bench_.Stop(port);
        return;
    }
    if (!expectProblem_.isEmpty()) {
        ShowProblem(expectProblem_);
        return;
    }
    HandRunSettings();
    // A watched tile has no named port to start: its button starts the watch as a whole, with an
    // empty list. A named port starts alone, without the watch.
    ShowStarted(view->watched ? bench_.Start({}, true, logFile_, firmwareFolder_)
                              : bench_.Start({port}, false, logFile_, firmwareFolder_));
    Refresh();
}

void CStationWindow::ShowProblem(const QString& problem) {
    problem_->setText(problem);
    problem_->setVisible(!problem.isEmpty());
}

QString CStationWindow::Problem() const {
    // Asks isHidden, not isVisible: a label in a window not yet shown is never visible, and a
    // problem found in the constructor would read as none.
    return problem_->isHidden() ? QString() : problem_->text();
}

void CStationWindow::Refresh() {
    // Watched tiles follow the watch, not a port of their own, so they change between running and
    // stopped together.
    board_->SetRunning([this](const TileView& view) {
        return view.watched ? bench_.WatchRuns() : bench_.Runs(view.port);
    });
    const bool running = bench_.AnyRuns();
    // The log and the images stay as they are while a port may be using them.
    for (QWidget* widget :
         {static_cast<QWidget*>(folderEdit_), static_cast<QWidget*>(logEdit_),
          static_cast<QWidget*>(folderBrowse_), static_cast<QWidget*>(logBrowse_)}) {
        widget->setEnabled(!running);
    }
    QString title = tr("Velnor Station");
    if (!settings_.operatorName.empty() || !settings_.lot.empty()) {
        // Both values go in with one arg call, so a %2 inside the operator's name is not taken for
        // the place of the lot.
        title +=
            tr(" - operator %1, lot %2").arg(Text(settings_.operatorName), Text(settings_.lot));
    }
    setWindowTitle(title);
}

void CStationWindow::OnPortEvent(const std::string& port, const CStationPort::Event& event) {
    // First, because it makes the tile of a new watched device and because the totals below are
    // summed from the tiles.
    board_->Apply(port, event.kind, event.status);
    switch (event.kind) {
        case StationEventKind::Completed:
        case StationEventKind::Failed:
            if (event.logRefused) {
                // Not in the log, so in no count and no last record: LogFailed follows and
                // sounds the alarm.
                break;
            }
            if (event.status.last) {
                records_->Add(event.time, port, *event.status.last);
            }
            if (event.kind == StationEventKind::Completed) {
                // A failure without a last record sounds the alarm too; only a recorded
                // interruption keeps it silent.
                sound_.Passed();
            } else if (!event.status.last ||
                       event.status.last->reason != FailureReason::Interrupted) {
                // An update the operator stopped needs no alarm.
                sound_.Failed();
            }
            break;
        case StationEventKind::OpenFailed:
        case StationEventKind::LogFailed:
            sound_.Failed();
            break;
        default:
            // Other kinds, frequent progress among them, return before the totals are summed
            // again.
            return;
    }
    totals_->ShowSession(board_->SessionCounts(), board_->SessionBoards());
    ShowLogCounts();
}

void CStationWindow::OnDeviceLeftOut(const std::string& path) {
    ShowProblem(tr("%1 is left out: every COM number is in use").arg(Text(path)));
}

void CStationWindow::OnStationEnded(const std::vector<std::string>& ports) {
    board_->Ended(ports);
    ShowLogCounts();
    Refresh();
}

void CStationWindow::OnNewsTaken() {
    // Progress events only mark their tiles; the marked ones are drawn here, once for the whole
    // batch of news.
    board_->ShowProgress();
}

void CStationWindow::closeEvent(QCloseEvent* event) {
    // Every update in progress ends as interrupted and is recorded before the window goes.
    bench_.Finish();
    Refresh();
    event->accept();
}
