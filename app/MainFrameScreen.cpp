// The window's side of the session's screen events: the update view's message list and
// progress bar, the frame's caption and its message boxes. User-interface thread only.

#include <QEventLoop>
#include <QMessageBox>
#include <QString>

#include "app/AppTexts.h"
#include "app/MainFrame.h"
#include "app/ResourceIds.h"
#include "app/ResourceModule.h"
#include "app/UpdateView.h"
#include "serial/SerialTexts.h"

namespace {

QMessageBox::Icon ToQtIcon(BoxIcon icon) {
    switch (icon) {
        case BoxIcon::None:
            return QMessageBox::NoIcon;
        case BoxIcon::Information:
            return QMessageBox::Information;
        case BoxIcon::Error:
            return QMessageBox::Critical;
    }
    return QMessageBox::NoIcon;
}

}  // namespace

int CMainFrame::LineCount() const {
    return view_ != nullptr ? view_->LineCount() : 0;
}

void CMainFrame::AppendLine(const std::string& text) {
    if (view_ != nullptr) {
        view_->AppendLine(QString::fromStdString(text));
    }
}

void CMainFrame::DeleteLine(int index) {
    if (view_ != nullptr) {
        view_->DeleteLine(index);
    }
}

void CMainFrame::ReplaceLine(int index, const std::string& text) {
    if (view_ != nullptr) {
        view_->ReplaceLine(index, QString::fromStdString(text));
    }
}

void CMainFrame::SetCurrentLine(int index) {
    if (view_ != nullptr) {
        view_->SetCurrentLine(index);
    }
}

void CMainFrame::SetProgressRange(std::uint32_t maximum) {
    if (view_ != nullptr) {
        view_->SetProgressRange(maximum);
    }
}

void CMainFrame::SetProgressPosition(std::uint32_t position) {
    if (view_ != nullptr) {
        view_->SetProgressPosition(position);
    }
}

void CMainFrame::SetCaption(const std::string& text) {
    setWindowTitle(QString::fromStdString(text));
}

void CMainFrame::ShowBox(const FrontEndBox& shown) {
    // A failed device call is shown in a box of its own, owned by no window.
    const bool ownedByFrame =
        shown.caption != std::string(kCommFailureCaption.data(), kCommFailureCaption.size());
    auto* box = new QMessageBox(ToQtIcon(shown.icon), QString::fromStdString(shown.caption),
                                QString::fromStdString(shown.text), QMessageBox::Ok,
                                ownedByFrame ? this : nullptr);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::ApplicationModal);
    const int id = shown.id;
    connect(box, &QMessageBox::finished, this, [this, id] {
        session_.BoxClosed(id);
        RefreshCommands();
        if (startLimit_ != nullptr) {
            startLimit_->start(startLimitLength_);
        }
    });
    // Not exec(): no nested event loop, so the window goes on showing what the session reports
    // while the box is open, and a box the session raises meanwhile comes over this one.
    box->show();
    if (startWait_ != nullptr && !started_ && !startBoxShown_) {
        // Start-up's wait takes no input: it ends, and waits again where the box can be closed.
        startBoxShown_ = true;
        startWait_->quit();
    }
}

void CMainFrame::ShowFirmwareRefusal(const std::string& problem) {
    auto* box = new QMessageBox(
        QMessageBox::Critical, resources_.StringOr(kIdApplicationTitle, kFallbackApplicationTitle),
        QString::fromUtf8(kFirmwareRefusedFormat).arg(QString::fromStdString(problem)),
        QMessageBox::Ok, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::ApplicationModal);
    box->show();
}
