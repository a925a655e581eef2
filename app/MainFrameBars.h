#pragma once
// The main frame's bars: the menu bar, its accelerators and menu bitmaps, and the tool bar, all
// built from the resource module's templates of the main frame and bound to a command table.
// They ask nothing of the window but its widgets, so the frame builds them and they never call
// back.
//
// User-interface thread only.

class CCommandTable;
class CResourceModule;
class QMainWindow;
class QToolBar;

// The tool bar's object name: the control id the form gives it.
inline constexpr int kToolBarControlId = 59392;

// Builds the menu bar; its popups refresh the commands' enable rules whenever they open. False
// when the module has no menu.
bool AddMenuBar(QMainWindow& window, const CResourceModule& resources, CCommandTable& commands);
// The accelerator keys, for the whole window. None when the module has no table.
void AddAccelerators(QMainWindow& window, const CResourceModule& resources,
                     CCommandTable& commands);
// Builds the tool bar at the top and shows it. Null when the module has no tool bar or its
// picture strip is missing or too small for its buttons.
QToolBar* AddToolBar(QMainWindow& window, const CResourceModule& resources,
                     CCommandTable& commands);
// The menu bitmaps of Link, Break connection and About.
void SetMenuBitmaps(QMainWindow& window, const CResourceModule& resources);
