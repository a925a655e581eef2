#pragma once
// CMessageList: the update view's message list. It keeps its lines in the order they were added,
// never shows a selection or a highlighted line (making a line current only scrolls it into
// sight), and has no horizontal extent: both scroll bars are always shown, and a line wider than
// the list is cut at the right edge instead of being scrolled to.
//
// User-interface thread only.

#include <QListWidget>

class CMessageList final : public QListWidget {
    Q_OBJECT

public:
    explicit CMessageList(QWidget* parent = nullptr);

    // Brings the line into sight; highlights nothing. An index outside the list does nothing.
    void MakeCurrent(int index);

protected:
    void updateGeometries() override;
};
