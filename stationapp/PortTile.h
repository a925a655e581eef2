#pragma once
// One port's tile: its name and device, its state in words and colour large enough to read
// across a bench, what the update does or how it ended, the port's counts, and its Start/Stop
// button. Drawn from a TileView; the text grows with the tile.
//
// A name too long for the tile is shortened in the middle, as velnor shortens it on a terminal,
// so that its end (the device's own number or serial) stays and tells the ports apart; control
// characters and bytes that are not UTF-8 are shown as \xNN, as board codes are.

#include <QFrame>
#include <optional>
#include <string>

#include "stationapp/TileModel.h"

class QLabel;
class QPushButton;

class CPortTile final : public QFrame {
    Q_OBJECT
public:
    explicit CPortTile(QWidget* parent = nullptr);

    void Show(const TileView& view);
    // The headline as shown ("PASS", "waiting for a receiver" ...), for tests and screen readers.
    QString Headline() const;
    // The name as shown, shortened to the tile's width.
    QString Name() const;
    QString Detail() const;
    QString Counts() const;
    QPushButton* ToggleButton() const { return toggle_; }

signals:
    void ToggleRequested();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void FitText();
    // The longest middle cut of the name that fits the tile at the name's font.
    void FitName();

    std::string fullName_;  // printable: the name before it is fitted to the tile
    QLabel* name_;
    QLabel* headline_;
    QLabel* detail_;
    QLabel* note_;
    QLabel* counts_;
    QPushButton* toggle_;
    std::optional<TileState> colouredAs_;  // the state the colours were last set for
};

// The reason an update failed, short, in the operator's language ("no answer to a block").
QString ReasonWords(FailureReason reason);
// The port's phase in the operator's language ("waiting for a receiver").
QString PhaseWords(StationPhase phase);
// "3:05" for seconds.
QString DurationWords(double seconds);
