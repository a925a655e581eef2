/*
 * Sets up a list widget that shows plain lines of text with no sign of selection or focus. The
 * constructor turns off selection, sorting and editing and installs the delegate that strips those
 * states during painting. MakeCurrent moves the current row and scrolls to it, while
 * updateGeometries takes away the horizontal range.
 */
#include "app/MessageList.h"

#include <QScrollBar>
#include <QStyleOptionViewItem>
#include <QStyledItemDelegate>

namespace {

// Draws every line plain: neither selected nor with a focus frame, whatever the list's state.
class CPlainLineDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        // The option arrives const, so the flags are cleared in a copy.
        QStyleOptionViewItem plain(option);
        plain.state &= ~(QStyle::State_Selected | QStyle::State_HasFocus);
        QStyledItemDelegate::paint(painter, plain, index);
    }
};

}  // namespace

CMessageList::CMessageList(QWidget* parent) : QListWidget(parent) {
    setSelectionMode(QAbstractItemView::NoSelection);
    setSortingEnabled(false);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setTextElideMode(Qt::ElideNone);
    setWordWrap(false);
    setUniformItemSizes(true);
    setFocusPolicy(Qt::TabFocus);
    setItemDelegate(new CPlainLineDelegate(this));
}

void CMessageList::MakeCurrent(int index) {
    QListWidgetItem* line = item(index);
    if (line == nullptr) {
        return;
    }
    // NoUpdate moves the current row without touching the selection.
    setCurrentRow(index, QItemSelectionModel::NoUpdate);
    scrollToItem(line, QAbstractItemView::EnsureVisible);
}

void CMessageList::updateGeometries() {
    // The base class computes the scroll ranges itself, so it has to run before the horizontal one
    // is forced to zero.
    QListWidget::updateGeometries();
    // No horizontal extent: a long line is cut, never scrolled into view.
    horizontalScrollBar()->setRange(0, 0);
}
