// The station window's bar of what the bench runs with: the firmware folder, the log, the
// operator, the lot, the expected boards, the sound on a pass, and Start all and Stop all; and
// keeping what is set there in the settings.

#include <QCheckBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "portrun/BoardExpectation.h"
#include "stationapp/StationWindow.h"

namespace {

QString Text(const std::string& text) {
    return QString::fromStdString(text);
}

}  // namespace

QWidget* CStationWindow::MakeSettingsBar() {
    auto* bar = new QWidget(this);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    const auto field = [&](const QString& label, const std::string& value, QLineEdit*& edit) {
        edit = new QLineEdit(Text(value), bar);
        auto* caption = new QLabel(label, bar);
        caption->setBuddy(edit);
        row->addWidget(caption);
        row->addWidget(edit, 1);
        connect(edit, &QLineEdit::editingFinished, this, [this] { SaveSettings(); });
    };
    field(tr("&Firmware folder:"), firmwareFolder_, folderEdit_);
    folderEdit_->setObjectName("firmware");
    folderEdit_->setPlaceholderText(tr("built-in images"));
    folderBrowse_ = new QPushButton(tr("…"), bar);
    folderBrowse_->setToolTip(tr("Choose the firmware folder"));
    row->addWidget(folderBrowse_);
    connect(folderBrowse_, &QPushButton::clicked, this, [this] {
        const QString folder =
            QFileDialog::getExistingDirectory(this, tr("Firmware folder"), folderEdit_->text());
        if (!folder.isEmpty()) {
            folderEdit_->setText(folder);
            SaveSettings();
        }
    });
    field(tr("&Log:"), logFile_, logEdit_);
    logEdit_->setObjectName("log");
    logBrowse_ = new QPushButton(tr("…"), bar);
    logBrowse_->setToolTip(tr("Choose the log file"));
    row->addWidget(logBrowse_);
    connect(logBrowse_, &QPushButton::clicked, this, [this] {
        // Records are appended: an existing log is carried on, never overwritten.
        const QString file = QFileDialog::getSaveFileName(
            this, tr("Log file"), logEdit_->text(), tr("Records (*.jsonl);;All files (*)"), nullptr,
            QFileDialog::DontConfirmOverwrite);
        if (!file.isEmpty()) {
            logEdit_->setText(file);
            SaveSettings();
        }
    });
    field(tr("&Operator:"), settings_.operatorName, operatorEdit_);
    operatorEdit_->setObjectName("operator");
    field(tr("Lo&t:"), settings_.lot, lotEdit_);
    lotEdit_->setObjectName("lot");
    field(tr("E&xpected boards:"), settings_.expectBoards, expectEdit_);
    expectEdit_->setObjectName("expectBoards");
    expectEdit_->setPlaceholderText(tr("any board"));
    const QString takenAtStart = tr("A port takes this when it starts");
    for (QLineEdit* edit : {operatorEdit_, lotEdit_, expectEdit_}) {
        edit->setToolTip(takenAtStart);
    }
    successSound_ = new QCheckBox(tr("Sound on &pass"), bar);
    successSound_->setChecked(settings_.successSound);
    row->addWidget(successSound_);
    connect(successSound_, &QCheckBox::toggled, this, [this] { SaveSettings(); });
    startAll_ = new QPushButton(tr("&Start all (F5)"), bar);
    startAll_->setShortcut(Qt::Key_F5);
    stopAll_ = new QPushButton(tr("Stop &all (F6)"), bar);
    stopAll_->setShortcut(Qt::Key_F6);
    row->addWidget(startAll_);
    row->addWidget(stopAll_);
    connect(startAll_, &QPushButton::clicked, this, [this] { StartAll(); });
    connect(stopAll_, &QPushButton::clicked, this, [this] { StopAll(); });
    return bar;
}

void CStationWindow::SaveSettings() {
    // A folder or log given on the command line holds for this run: the setting changes only
    // when the operator changes the field. Compared as the field shows them: a path that is not
    // UTF-8 does not come back from the field byte for byte, and is kept as it was given.
    if (!bench_.AnyRuns()) {
        if (const QString folder = folderEdit_->text().trimmed();
            folder != Text(firmwareFolder_).trimmed()) {
            firmwareFolder_ = settings_.folder = folder.toStdString();
        }
        if (const QString log = logEdit_->text().trimmed(); log != Text(logFile_).trimmed()) {
            logFile_ = settings_.log = log.toStdString();
        }
    }
    const std::string operatorName = operatorEdit_->text().trimmed().toStdString();
    const std::string lot = lotEdit_->text().trimmed().toStdString();
    const std::vector<std::string> expected = expectedBoards_;
    if (TakeExpectedBoards() && expectedBoards_ != expected) {
        settings_.expectBoards = ExpectedBoardsList(expectedBoards_);
    }
    if (bench_.AnyRuns() && (operatorName != settings_.operatorName || lot != settings_.lot ||
                             expectedBoards_ != expected)) {
        ShowProblem(
            tr("The operator, the lot and the expected boards go to each port when it starts: "
               "the ports running keep theirs until they are stopped and started again."));
    }
    settings_.operatorName = operatorName;
    settings_.lot = lot;
    settings_.successSound = successSound_->isChecked();
    sound_.SetSuccessSound(settings_.successSound);
    if (const std::string error = WriteStationSettings(settings_); !error.empty()) {
        ShowProblem(tr("The settings were not kept: %1").arg(Text(error)));
    }
    Refresh();
}
