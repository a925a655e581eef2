/*
 * Keeps one tile per port in a grid, together with the view each tile draws. Names, views and
 * tiles are stored side by side under the port's name, filled together by AddPort and not removed
 * when a port ends, so the session's sums still include it. Events change the view first and the
 * tile is drawn from it; progress only marks the port, and ShowProgress draws the marked ones
 * later.
 */
#include "stationapp/TileBoard.h"

#include <QGridLayout>
#include <QResizeEvent>
#include <algorithm>
#include <tuple>

namespace {

// A tile's width to its height.
constexpr double kTileAspect = 1.6;

}  // namespace

// Tries every column count and keeps the one with the largest tile, measured as the height of a
// 1.6 to 1 tile that fits the cell. Four tiles in 1280 x 800 give 200 with one column, 400 with
// two, 267 with three and 200 with four, so two wins. The result is at least 1, even for no tiles
// or no area, and Relayout divides by it.
int TileColumns(int count, int width, int height) {
    int best = 1;
    double bestSize = 0;
    for (int columns = 1; columns <= std::max(count, 1); ++columns) {
        // Rounded up: 5 tiles in 2 columns need 3 rows.
        const int rows = (count + columns - 1) / columns;
        const double tileWidth = width / static_cast<double>(columns);
        const double tileHeight = height / static_cast<double>(std::max(rows, 1));
        const double size = std::min(tileWidth / kTileAspect, tileHeight);
        // On a tie the smaller number of columns stays.
        if (size > bestSize) {
            bestSize = size;
            best = columns;
        }
    }
    return best;
}

CTileBoard::CTileBoard(QWidget* parent) : QWidget(parent), grid_(new QGridLayout(this)) {
    grid_->setContentsMargins(0, 0, 0, 0);
    grid_->setSpacing(6);
}

void CTileBoard::AddPort(const std::string& port, const std::string& device, bool watched) {
    if (HasPort(port)) {
        return;
    }
    TileView view;
    view.port = port;
    view.device = device;
    view.watched = watched;
    auto* tile = new CPortTile(this);
    // The port is captured by value, because the reference passed in may be gone by the time the
    // button is pressed.
    connect(tile, &CPortTile::ToggleRequested, this, [this, port] { emit ToggleRequested(port); });
    tile->Show(view);
    order_.push_back(port);
    views_.emplace(port, view);
    tiles_.emplace(port, tile);
    // Comes after the port is in all three containers, since Relayout looks up a tile for every
    // name in order_.
    Relayout();
}

void CTileBoard::Apply(const std::string& port, StationEventKind kind,
                       const StationPortStatus& status) {
    // The window adds its named ports at the start, so an unknown port here is a device the watch
    // found.
    if (!HasPort(port)) {
        AddPort(port, status.device, true);
    }
    TileView& view = views_.at(port);
    // Progress comes with every block: the tile is drawn again only when what it shows
    // changes (the percent, the whole seconds left).
    const auto shown = [](const TileView& tile) {
        // No estimate compares as -1, which keeps it apart from 0 seconds left.
        return std::tuple(tile.state, tile.running, tile.percent, tile.awaitsCompletion,
                          tile.secondsLeft ? static_cast<long>(*tile.secondsLeft) : -1L);
    };
    // Taken before running is set, so progress on a tile shown as stopped also counts as a change.
    const auto before = shown(view);
    view.running = true;
    ApplyTileEvent(view, kind, status);
    if (kind == StationEventKind::Progress) {
        if (shown(view) != before) {
            progressed_.insert(port);
        }
        return;
    }
    // The full draw below covers any progress still waiting, so the mark is dropped.
    progressed_.erase(port);
    tiles_.at(port)->Show(view);
}

void CTileBoard::ShowProgress() {
    for (const std::string& port : progressed_) {
        tiles_.at(port)->Show(views_.at(port));
    }
    progressed_.clear();
}

void CTileBoard::Ended(const std::vector<std::string>& ports) {
    for (const std::string& port : ports) {
        const auto found = views_.find(port);
        if (found == views_.end()) {
            continue;
        }
        TileView& view = found->second;
        CarryTileCounts(view);
        view.running = false;
        // Only the states of a port at work turn idle; any other state stays on the tile after the
        // end.
        if (view.state == TileState::Connecting || view.state == TileState::Waiting ||
            view.state == TileState::DeviceAway || view.state == TileState::Updating) {
            view.state = TileState::Idle;
        }
        tiles_.at(port)->Show(view);
    }
}

void CTileBoard::SetRunning(const std::function<bool(const TileView&)>& runs) {
    for (auto& [port, view] : views_) {
        const bool running = runs(view);
        // Draws only the tiles whose flag changes, as the window calls this at every refresh.
        if (running != view.running) {
            view.running = running;
            tiles_.at(port)->Show(view);
        }
    }
}

TileCounts CTileBoard::SessionCounts() const {
    TileCounts sum;
    for (const auto& [port, view] : views_) {
        sum.completed += view.counts.completed;
        sum.failed += view.counts.failed;
        sum.interrupted += view.counts.interrupted;
    }
    return sum;
}

std::map<std::string, StationBoardTally> CTileBoard::SessionBoards() const {
    std::map<std::string, StationBoardTally> sum;
    for (const auto& [port, view] : views_) {
        AddBoardTallies(sum, view.boards);
    }
    return sum;
}

const TileView* CTileBoard::View(const std::string& port) const {
    const auto found = views_.find(port);
    // Points to the board's own view, not a copy, so later events show through it; null for an
    // unknown port.
    return found == views_.end() ? nullptr : &found->second;
}

CPortTile* CTileBoard::Tile(const std::string& port) const {
    const auto found = tiles_.find(port);
    return found == tiles_.end() ? nullptr : found->second;
}

void CTileBoard::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // While the column count holds, the grid stretches the tiles by itself and nothing needs to be
    // placed anew.
    if (TileColumns(static_cast<int>(order_.size()), width(), height()) != columns_) {
        Relayout();
    }
}

void CTileBoard::Relayout() {
    columns_ = TileColumns(static_cast<int>(order_.size()), width(), height());
    for (const std::string& port : order_) {
        // This takes the tile out of the grid without deleting it; it is placed again below.
        grid_->removeWidget(tiles_.at(port));
    }
    // QGridLayout keeps its column and row counts when widgets leave, so going from 4 columns to 2
    // would leave stretch on the empty ones and take space from the tiles.
    for (int column = 0; column < grid_->columnCount(); ++column) {
        grid_->setColumnStretch(column, 0);
    }
    for (int row = 0; row < grid_->rowCount(); ++row) {
        grid_->setRowStretch(row, 0);
    }
    int index = 0;
    for (const std::string& port : order_) {
        // Filled row by row in the order the ports were added: with 3 columns, index 5 lands in
        // row 1, column 2.
        const int row = index / columns_;
        const int column = index % columns_;
        grid_->addWidget(tiles_.at(port), row, column);
        grid_->setRowStretch(row, 1);
        grid_->setColumnStretch(column, 1);
        ++index;
    }
}
