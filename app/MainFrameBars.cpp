/*
 * Turns the resource module's menu, accelerator and tool bar templates into Qt widgets that act
 * through one command table. Menu items and tool buttons are bound to the table by command id,
 * while accelerator keys call its Run() directly. Menu bitmaps are placed by position in the
 * finished menus, so SetMenuBitmaps() has an effect only after AddMenuBar(). The connections hold
 * the table by reference, so it must exist for as long as a popup can open or a key can fire.
 */
#include "app/MainFrameBars.h"

#include <QAction>
#include <QIcon>
#include <QImage>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QShortcut>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>

#include "app/CommandTable.h"
#include "app/ResourceIds.h"
#include "app/ResourceModule.h"

namespace {

// Menu bar popup and item positions of the three menu bitmaps.
constexpr int kConnectPopup = 0;
// Item positions count from 0 and include separators, which are actions too. Inserting an entry
// ahead of one of these in the menu template puts the icon on the wrong item unless the constant
// moves with it.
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
                // addMenu() returns a QMenu for a menu bar as well as for a menu, so nested levels
                // to any depth use the QMenu form of this template.
                AddMenuItems(menu->addMenu(item.text), item.items, commands);
                break;
            case MenuItem::Kind::Command:
                commands.Bind(item.command, menu->addAction(item.text));
                break;
        }
    }
}

// An absent position, a bar entry without a popup or a missing bitmap just leaves the item without
// an icon; the caller isn't told.
void SetMenuBitmap(QMainWindow& window, const CResourceModule& resources, int popup, int item,
                   int bitmapId) {
    const QList<QAction*> entries = window.menuBar()->actions();
    if (popup >= entries.size() || entries[popup]->menu() == nullptr) {
        return;
    }
    const QList<QAction*> items = entries[popup]->menu()->actions();
    if (item >= items.size()) {
        return;
    }
    const QPixmap bitmap = resources.Bitmap(bitmapId);
    if (!bitmap.isNull()) {
        items[item]->setIcon(QIcon(bitmap));
    }
}

}  // namespace

bool AddMenuBar(QMainWindow& window, const CResourceModule& resources, CCommandTable& commands) {
    // Checked before window.menuBar(), which would create an empty bar on a window that has none.
    const auto menu = resources.Menu(kIdMainFrame);
    if (!menu) {
        return false;
    }
    QMenuBar* bar = window.menuBar();
    AddMenuItems(bar, menu->items, commands);
    // The rules are asked again whenever a menu opens, as well as after every event.
    for (QMenu* popup : bar->findChildren<QMenu*>()) {
        // findChildren() searches recursively, so nested popups refresh as well. Only popups that
        // already exist are connected, hence the loop comes after AddMenuItems().
        QObject::connect(popup, &QMenu::aboutToShow, &window, [&commands] { commands.Refresh(); });
    }
    return true;
}

void AddAccelerators(QMainWindow& window, const CResourceModule& resources,
                     CCommandTable& commands) {
    const auto table = resources.Accelerators(kIdMainFrame);
    if (!table) {
        return;
    }
    for (const Accelerator& accelerator : table->entries) {
        auto* shortcut = new QShortcut(accelerator.key, &window);
        shortcut->setContext(Qt::WindowShortcut);
        // Copied by value, as `accelerator` belongs to the local table, which is gone by the time
        // the key is pressed.
        const int command = accelerator.command;
        QObject::connect(shortcut, &QShortcut::activated, &window,
                         [&commands, command] { commands.Run(command); });
    }
}

QToolBar* AddToolBar(QMainWindow& window, const CResourceModule& resources,
                     CCommandTable& commands) {
    const auto layout = resources.ToolBar(kIdMainFrame);
    if (!layout) {
        return nullptr;
    }
    const QImage strip = resources.BitmapImage(layout->bitmap);
    const auto images = static_cast<int>(
        std::count_if(layout->buttons.begin(), layout->buttons.end(),
                      [](int command) { return command != ToolBarTemplate::kSeparator; }));
    // Separators take no picture: two buttons with a separator between them and images 16 wide
    // need a strip at least 32 wide. The check comes first because QImage::copy() doesn't fail
    // outside the image but fills in blank pixels.
    if (strip.isNull() || strip.width() < images * layout->imageSize.width() ||
        strip.height() < layout->imageSize.height()) {
        return nullptr;
    }

    auto* toolBar = new QToolBar(&window);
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
        // Advances for buttons only, so in that example the button after the separator is cut from
        // x = 16, not 32.
        ++image;
        // The tool bar owns the action, so deleting the bar deletes its actions too.
        auto* action =
            new QAction(QIcon(QPixmap::fromImage(picture)), resources.ToolTip(command), toolBar);
        action->setToolTip(resources.ToolTip(command));
        toolBar->addAction(action);
        // The button widget exists only once addAction() has run, so its look and size are set
        // afterwards.
        if (auto* button = qobject_cast<QToolButton*>(toolBar->widgetForAction(action))) {
            button->setAutoRaise(true);
            button->setFixedSize(layout->buttonSize);
        }
        commands.Bind(command, action);
    }
    window.addToolBar(Qt::TopToolBarArea, toolBar);
    toolBar->show();
    return toolBar;
}

void SetMenuBitmaps(QMainWindow& window, const CResourceModule& resources) {
    SetMenuBitmap(window, resources, kConnectPopup, kLinkItem, kIdLinkMenuBitmap);
    SetMenuBitmap(window, resources, kConnectPopup, kBreakConnectionItem, kIdBreakMenuBitmap);
    SetMenuBitmap(window, resources, kHelpPopup, kAboutItem, kIdAboutMenuBitmap);
}
