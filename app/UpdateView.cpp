/*
 * Builds the form from the module's dialog template and passes list and progress changes on to its
 * two controls. Each change first calls HoldRepaint, which stops the form painting until the
 * single-shot timer or FlushRepaint releases it; the controls' data changes at once. The methods
 * that touch the controls need IsCreated() to be true. SetProgressRange comes before
 * SetProgressPosition, which relies on the maximum and shift it stores.
 */
#include "app/UpdateView.h"

#include <QProgressBar>
#include <climits>
#include <utility>

#include "app/DialogBuilder.h"
#include "app/MessageList.h"
#include "app/ResourceIds.h"
#include "app/ResourceModule.h"

CUpdateView::CUpdateView(UpdateViewHost host, const CResourceModule& resources, QWidget* parent)
    : QScrollArea(parent), host_(std::move(host)) {
    handlers_[kCmdFirmwareUpdate] = {
        [this] { OnFirmwareUpdate(); }, [this] { return host_.canUpdateFirmware(); }, {}};
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(false);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);

    const auto form = resources.Dialog(kIdUpdateForm);
    if (!form) {
        return;
    }
    auto* surface = new QWidget;
    const QSize size = BuildDialogControls(*form, resources, surface);
    messageList_ = surface->findChild<CMessageList*>(ControlName(kIdMessageList));
    progressBar_ = surface->findChild<QProgressBar*>(ControlName(kIdProgressBar));
    if (messageList_ == nullptr || progressBar_ == nullptr) {
        // Nothing owns the surface before setWidget, so it is deleted by hand; form_ stays null,
        // which IsCreated() reports.
        delete surface;
        return;
    }
    surface->setFixedSize(size);
    setWidget(surface);
    form_ = surface;
    repaintTimer_.setSingleShot(true);
    repaintTimer_.setInterval(kRepaintInterval);
    connect(&repaintTimer_, &QTimer::timeout, form_, [this] { form_->setUpdatesEnabled(true); });
    // The working size of the form; the frame is fitted around it.
    resize(kFormWidth, kFormHeight);
}

CUpdateView::~CUpdateView() = default;

void CUpdateView::OnInitialUpdate() {
    host_.fitAround(QSize(kFormWidth, kFormHeight));
}

void CUpdateView::OnFirmwareUpdate() {
    host_.updateFirmware();
}

const CommandHandler* CUpdateView::FindCommand(int id) const {
    const auto found = handlers_.find(id);
    return found == handlers_.end() ? nullptr : &found->second;
}

void CUpdateView::HoldRepaint() {
    // Later changes do not restart a running timer; otherwise a steady stream of blocks would keep
    // postponing the repaint.
    if (!repaintTimer_.isActive()) {
        form_->setUpdatesEnabled(false);
        repaintTimer_.start();
    }
}

void CUpdateView::FlushRepaint() {
    if (form_ != nullptr && repaintTimer_.isActive()) {
        repaintTimer_.stop();
        form_->setUpdatesEnabled(true);
    }
}

void CUpdateView::AppendLine(const QString& text) {
    HoldRepaint();
    messageList_->addItem(text);
}

void CUpdateView::DeleteLine(int index) {
    HoldRepaint();
    if (index >= 0 && index < messageList_->count()) {
        // takeItem only detaches the item, leaving the caller to delete it.
        delete messageList_->takeItem(index);
    }
}

void CUpdateView::ReplaceLine(int index, const QString& text) {
    HoldRepaint();
    // An index equal to the count appends: with 3 lines, 3 adds a fourth and 4 does nothing.
    if (QListWidgetItem* item = messageList_->item(index)) {
        item->setText(text);
    } else if (index == messageList_->count()) {
        messageList_->addItem(text);
    }
}

int CUpdateView::LineCount() const {
    return messageList_->count();
}

void CUpdateView::SetCurrentLine(int index) {
    HoldRepaint();
    messageList_->MakeCurrent(index);
}

void CUpdateView::SetProgressRange(std::uint32_t maximum) {
    HoldRepaint();
    progressMaximum_ = maximum;
    progressShift_ = 0;
    // A maximum of 3,000,000,000 exceeds INT_MAX, so the shift becomes 1 and the bar runs to
    // 1,500,000,000.
    while ((maximum >> progressShift_) > static_cast<std::uint32_t>(INT_MAX)) {
        ++progressShift_;
    }
    // A range of 0 to 0 would turn the bar into a busy indicator; an empty range shows empty.
    progressBar_->setRange(0, maximum == 0 ? 1 : static_cast<int>(maximum >> progressShift_));
}

void CUpdateView::SetProgressPosition(std::uint32_t position) {
    HoldRepaint();
    // QProgressBar ignores a value outside its range, so a position past the end is clamped to
    // show a full bar.
    const std::uint32_t clamped = position < progressMaximum_ ? position : progressMaximum_;
    progressBar_->setValue(static_cast<int>(clamped >> progressShift_));
}
