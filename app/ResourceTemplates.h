#pragma once
// The window resources a resource module describes as data: menus, accelerator tables, toolbars
// and dialog templates. Each is stored as a small JSON text by its numeric id; these are their
// parsed forms. The widgets are built from them at run time, so the active module is the source
// of everything the operator sees.
//
// Parsing is pure. A parse fails (empty optional) when the text is not the expected shape; a
// window resource that fails to parse counts as missing.

#include <QByteArray>
#include <QKeySequence>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <optional>
#include <vector>

// Menu: a menu bar of popups and plain commands; a popup holds items, separators and popups.
struct MenuItem {
    enum class Kind { Command, Separator, Popup };
    Kind kind = Kind::Command;
    QString text;
    int command = 0;
    std::vector<MenuItem> items;  // of a popup
};

struct MenuTemplate {
    std::vector<MenuItem> items;
};

// Accelerator table: keys in their stored order.
struct Accelerator {
    QKeySequence key;
    int command = 0;
};

struct AcceleratorTable {
    std::vector<Accelerator> entries;
};

// Toolbar: buttons in order, a command id each; 0 stands for a separator. The images come from
// a strip bitmap, one image per button (separators take none), side by side.
struct ToolBarTemplate {
    inline static constexpr int kSeparator = 0;
    int bitmap = 0;
    QSize buttonSize;
    QSize imageSize;
    std::vector<int> buttons;
};

// Dialog template, positions and sizes in dialog units.
struct DialogControl {
    enum class Kind { Label, Button, ComboBox, List, Progress, Icon, Picture };
    Kind kind = Kind::Label;
    int id = 0;  // 0: a control the program never addresses
    QString text;
    QRect rect;              // dialog units
    bool centred = false;    // label text centred
    bool isDefault = false;  // the default push button
    int resource = 0;        // icon or bitmap id of an Icon or Picture
};

struct DialogTemplate {
    QString caption;
    QString fontFamily;
    int fontPointSize = 0;
    bool fixedPitch = false;
    QSize size;                      // dialog units
    std::optional<QSize> pixelSize;  // a form with a fixed working size in pixels
    bool centred = false;            // centred on the screen when opened
    std::vector<DialogControl> controls;
};

std::optional<MenuTemplate> ParseMenuTemplate(const QByteArray& json);
std::optional<AcceleratorTable> ParseAcceleratorTable(const QByteArray& json);
std::optional<ToolBarTemplate> ParseToolBarTemplate(const QByteArray& json);
std::optional<DialogTemplate> ParseDialogTemplate(const QByteArray& json);
