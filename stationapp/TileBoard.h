#pragma once
// The tiles of every port, in the order the ports came, laid out in the grid that gives each
// the largest tile the window allows (one port fills it; thirty-two still read). Keeps each
// port's TileView and the session's counts over all of them.

#include <QWidget>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "stationapp/PortTile.h"
#include "stationapp/TileModel.h"

class QGridLayout;

class CTileBoard final : public QWidget {
    Q_OBJECT
public:
    explicit CTileBoard(QWidget* parent = nullptr);

    // A port's tile; nothing happens when it has one.
    void AddPort(const std::string& port, const std::string& device, bool watched);
    bool HasPort(const std::string& port) const { return views_.count(port) != 0; }
    // Takes one event of `port` (a watched device new to the board gets a tile). Progress is
    // shown at the next ShowProgress, so that a run of blocks draws the tile once.
    void Apply(const std::string& port, StationEventKind kind, const StationPortStatus& status);
    // Draws the tiles whose progress changed what they show since they were last drawn.
    void ShowProgress();
    // The ports' stations have ended: their counts carry on, and what was in progress goes.
    void Ended(const std::vector<std::string>& ports);
    // Marks every tile running or not, by `runs(view)`.
    void SetRunning(const std::function<bool(const TileView&)>& runs);

    TileCounts SessionCounts() const;
    std::map<std::string, StationBoardTally> SessionBoards() const;

    const TileView* View(const std::string& port) const;
    CPortTile* Tile(const std::string& port) const;
    std::vector<std::string> Ports() const { return order_; }

    // The tiles take their size from the board, never from their words: the board asks for
    // the larger part of the window.
    QSize sizeHint() const override { return {960, 600}; }
    QSize minimumSizeHint() const override { return {240, 150}; }

signals:
    // The port as it was named: its bytes as they are (a path need not be UTF-8).
    void ToggleRequested(const std::string& port);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void Relayout();

    QGridLayout* grid_;
    std::vector<std::string> order_;
    std::map<std::string, TileView> views_;
    std::map<std::string, CPortTile*> tiles_;
    std::set<std::string> progressed_;  // tiles with progress not yet drawn
    int columns_ = 0;
};

// The columns of the grid that gives `count` tiles of about 8:5 the largest size in an area
// `width` x `height`.
int TileColumns(int count, int width, int height);
