// The main frame's bars: the menu bar, its accelerators and menu bitmaps, and the tool bar, all
// built from the resource module and bound to the frame's command table.

#include "app/MainFrame.h"

#include <QAction>
#include <QIcon>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QShortcut>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>

#include "app/ResourceIds.h"
#include "app/ResourceModule.h"

namespace {

// Menu bar popup and item positions of the three menu bitmaps.
constexpr int kConnectPopup = 0;
constexpr int kLinkItem = 0;
constexpr int kBreakConnectionItem = 1;
constexpr int kHelpPopup = 2;
constexpr int kAboutItem = 0;

// The menu bar and its popups are built alike; both kinds of widget take separators, popups and
// actions the same way.
template <typename MenuWidget>
void AddMenuItems(MenuWidget* menu, const std::vector<MenuItem>& items, CCommandTable& commands) {
    for (const MenuItem& item : items) {
        switch (item.kind) {
            case MenuItem::Kind::Separator:
                menu->addSeparator();
                break;
            case MenuItem::Kind::Popup:
                AddMenuItems(menu->addMenu(item.text), item.items, commands);
                break;
            case MenuItem::Kind::Command:
                commands.Bind(item.command, menu->addAction(item.text));
                break;
        }
    }
}

}  // namespace

bool CMainFrame::CreateMenuBar() {
    const auto menu = resources_.Menu(kIdMainFrame);
    if (!menu) {
        return false;
    }
    QMenuBar* bar = menuBar();
    AddMenuItems(bar, menu->items, *commands_);
    // The rules are asked again whenever a menu opens, as well as after every event.
    for (QMenu* popup : bar->findChildren<QMenu*>()) {
        connect(popup, &QMenu::aboutToShow, this, [this] { RefreshCommands(); });
    }
    return true;
}

void CMainFrame::CreateAccelerators() {
    const auto table = resources_.Accelerators(kIdMainFrame);
    if (!table) {
        return;
    }
    for (const Accelerator& accelerator : table->entries) {
        auto* shortcut = new QShortcut(accelerator.key, this);
        shortcut->setContext(Qt::WindowShortcut);
        const int command = accelerator.command;
        connect(shortcut, &QShortcut::activated, this,
                [this, command] { commands_->Run(command); });
    }
}

bool CMainFrame::CreateToolBar() {
    const auto layout = resources_.ToolBar(kIdMainFrame);
    if (!layout) {
        return false;
    }
    const QImage strip = resources_.BitmapImage(layout->bitmap);
    const auto images = static_cast<int>(
        std::count_if(layout->buttons.begin(), layout->buttons.end(),
                      [](int command) { return command != ToolBarTemplate::kSeparator; }));
    if (strip.isNull() || strip.width() < images * layout->imageSize.width() ||
        strip.height() < layout->imageSize.height()) {
        return false;
    }

    auto* toolBar = new QToolBar(this);
    toolBar->setObjectName(QString::number(kToolBarControlId));
    toolBar->setMovable(true);
    toolBar->setAllowedAreas(Qt::AllToolBarAreas);
    toolBar->setIconSize(layout->imageSize);
    toolBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    int image = 0;
    for (const int command : layout->buttons) {
        if (command == ToolBarTemplate::kSeparator) {
            toolBar->addSeparator();
            continue;
        }
        const QImage picture = strip.copy(image * layout->imageSize.width(), 0,
                                          layout->imageSize.width(), layout->imageSize.height());
        ++image;
        auto* action =
            new QAction(QIcon(QPixmap::fromImage(picture)), resources_.ToolTip(command), toolBar);
        action->setToolTip(resources_.ToolTip(command));
        toolBar->addAction(action);
        if (auto* button = qobject_cast<QToolButton*>(toolBar->widgetForAction(action))) {
            button->setAutoRaise(true);
            button->setFixedSize(layout->buttonSize);
        }
        commands_->Bind(command, action);
    }
    addToolBar(Qt::TopToolBarArea, toolBar);
    toolBar->show();
    toolBar_ = toolBar;
    return true;
}

void CMainFrame::SetMenuBitmaps() {
    SetMenuBitmap(kConnectPopup, kLinkItem, kIdLinkMenuBitmap);
    SetMenuBitmap(kConnectPopup, kBreakConnectionItem, kIdBreakMenuBitmap);
    SetMenuBitmap(kHelpPopup, kAboutItem, kIdAboutMenuBitmap);
}

void CMainFrame::SetMenuBitmap(int popup, int item, int bitmapId) {
    const QList<QAction*> entries = menuBar()->actions();
    if (popup >= entries.size() || entries[popup]->menu() == nullptr) {
        return;
    }
    const QList<QAction*> items = entries[popup]->menu()->actions();
    if (item >= items.size()) {
        return;
    }
    const QPixmap bitmap = resources_.Bitmap(bitmapId);
    if (!bitmap.isNull()) {
        items[item]->setIcon(QIcon(bitmap));
    }
}
