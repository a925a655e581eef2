#pragma once
// A resource module: one full set of the program's resources, each found by its numeric id —
// the string table, menu, accelerator table, toolbar, dialog templates, bitmaps, the icon and the
// two firmware resources. The program's own English module is built in (Qt resource system); the
// Chinese module is carried by the language library (see LanguageLibrary.h). Whichever module is
// active is the source of every resource, with no fall-back: an id the module lacks is missing.
//
// Inside the module's root folder (a Qt resource path such as ":/velnor/en", or any folder):
//
//   strings.json                 {"<id>": "<text>", ...}
//   menu/<id>.json  accelerators/<id>.json  toolbar/<id>.json  dialog/<id>.json
//   bitmap/<id>.png              icon/<id>/<16|32|48>.png
//
// A module is read-only once built; user-interface thread only (QPixmap, QIcon).

#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QString>
#include <map>
#include <optional>
#include <span>
#include <string_view>

#include "app/ResourceTemplates.h"

class IResourceModule;

// Where the program's own English module lives in the Qt resource system.
inline constexpr char kBuiltInResourceRoot[] = ":/velnor/en";

class CResourceModule {
public:
    // `root`: the folder holding the module's resources. `firmware`: the module's firmware
    // resources; nullptr means the program's built-in ones.
    CResourceModule(QString root, const IResourceModule* firmware);

    const QString& Root() const { return root_; }

    // String table entry; empty optional when the module lacks it.
    std::optional<QString> String(int id) const;
    // The string, or `fallback` when the module lacks it: for the few texts (error boxes) that
    // must never come up empty.
    QString StringOr(int id, const char* fallback) const;
    // The part of a command's prompt string after its line break: the tooltip. Empty when none.
    QString ToolTip(int commandId) const;

    std::optional<MenuTemplate> Menu(int id) const;
    std::optional<AcceleratorTable> Accelerators(int id) const;
    std::optional<ToolBarTemplate> ToolBar(int id) const;
    std::optional<DialogTemplate> Dialog(int id) const;

    // Null image or pixmap when the module lacks it. The pixels are copied out of the module,
    // so they stay valid after the module is gone.
    QImage BitmapImage(int id) const;
    QPixmap Bitmap(int id) const;
    // Every size the module holds of the icon; a null icon when it holds none.
    QIcon Icon(int id) const;

    // The module's firmware resources ("PXA271" 157, "FPGA" 158).
    const IResourceModule& Firmware() const;
    // True when the firmware resources are the program's built-in ones.
    bool HasBuiltInFirmware() const { return firmware_ == nullptr; }

private:
    QByteArray ReadFile(const QString& relativePath) const;

    QString root_;
    const IResourceModule* firmware_;
    std::map<int, QString> strings_;
};

// The program's own English module (the built-in resources, the built-in firmware).
const CResourceModule& BuiltInResources();
