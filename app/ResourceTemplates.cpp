/*
 * Turns JSON text into menu, accelerator, toolbar and dialog templates. Each public parser takes
 * the top-level object from ParseObject, reads its fields through the small Read helpers and
 * returns either a complete template or an empty optional. One bad required field or list entry
 * rejects the whole template, so a caller never receives half a menu or dialog. Optional fields
 * fall back to the defaults of Qt's JSON accessors: an empty text, false or zero.
 */
#include "app/ResourceTemplates.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

namespace {

// Popups nest; a deeper menu than this is a broken resource, not a menu.
constexpr int kMaxMenuDepth = 4;

std::optional<QJsonObject> ParseObject(const QByteArray& json) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    // Valid JSON whose top level is an array is refused as well, because the parsers look their
    // fields up by name.
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return std::nullopt;
    }
    return document.object();
}

// A positive id stored as a JSON number.
std::optional<int> ReadId(const QJsonValue& value) {
    if (!value.isDouble()) {
        return std::nullopt;
    }
    const double number = value.toDouble();
    // toInt gives the default -1 for a number that is not a whole int, so 12.5 is refused by the
    // test below, as are 0 and negative numbers.
    const int id = value.toInt(-1);
    if (id <= 0 || number != static_cast<double>(id)) {
        return std::nullopt;
    }
    return id;
}

std::optional<QSize> ReadSize(const QJsonValue& value) {
    // A value that is not an array reads as an empty one and fails the count. Both numbers go
    // through ReadId, so a width or height of 0 is refused.
    const QJsonArray pair = value.toArray();
    if (pair.size() != 2) {
        return std::nullopt;
    }
    const auto width = ReadId(pair[0]);
    const auto height = ReadId(pair[1]);
    if (!width || !height) {
        return std::nullopt;
    }
    return QSize(*width, *height);
}

std::optional<QRect> ReadRect(const QJsonValue& value) {
    const QJsonArray numbers = value.toArray();
    if (numbers.size() != 4) {
        return std::nullopt;
    }
    int parts[4] = {};
    for (int i = 0; i < 4; ++i) {
        // Zero is allowed here, unlike in ReadSize: [0, 0, 50, 14] is a valid rectangle. A
        // fraction turns into -1 and is refused together with the negative numbers.
        if (!numbers[i].isDouble() || numbers[i].toInt(-1) < 0) {
            return std::nullopt;
        }
        parts[i] = numbers[i].toInt();
    }
    // The order in the file is left, top, width, height.
    return QRect(parts[0], parts[1], parts[2], parts[3]);
}

std::optional<std::vector<MenuItem>> ParseMenuItems(const QJsonValue& value, int depth) {
    // The top-level list is depth 0 and each popup adds one, so lists at depths 0 to 4 are read
    // and a popup inside a depth 4 list fails the menu. The limit also bounds the recursion.
    if (!value.isArray() || depth > kMaxMenuDepth) {
        return std::nullopt;
    }
    std::vector<MenuItem> items;
    for (const QJsonValue& entry : value.toArray()) {
        const QJsonObject object = entry.toObject();
        MenuItem item;
        // The kinds are tested in order: a true separator wins over the other fields, then popup,
        // and whatever remains has to be a command. An entry that is not an object ends up as a
        // command without an id and fails.
        if (object.value(QLatin1String("separator")).toBool()) {
            item.kind = MenuItem::Kind::Separator;
        } else if (object.contains(QLatin1String("popup"))) {
            item.kind = MenuItem::Kind::Popup;
            item.text = object.value(QLatin1String("popup")).toString();
            auto children = ParseMenuItems(object.value(QLatin1String("items")), depth + 1);
            // A popup without an items array fails here, while one with an empty array is kept as
            // an empty popup. A failure at any depth travels up and rejects the whole menu.
            if (!children) {
                return std::nullopt;
            }
            item.items = std::move(*children);
        } else {
            const auto command = ReadId(object.value(QLatin1String("command")));
            item.text = object.value(QLatin1String("text")).toString();
            if (!command || item.text.isEmpty()) {
                return std::nullopt;
            }
            item.command = *command;
        }
        items.push_back(std::move(item));
    }
    return items;
}

std::optional<DialogControl::Kind> ControlKind(const QString& name) {
    struct Entry {
        const char* name;
        DialogControl::Kind kind;
    };
    static constexpr Entry kKinds[] = {
        {"label", DialogControl::Kind::Label},       {"button", DialogControl::Kind::Button},
        {"combo", DialogControl::Kind::ComboBox},    {"list", DialogControl::Kind::List},
        {"progress", DialogControl::Kind::Progress}, {"icon", DialogControl::Kind::Icon},
        {"picture", DialogControl::Kind::Picture},
    };
    for (const Entry& entry : kKinds) {
        // The comparison is exact, case included; a name outside the table makes
        // ParseDialogTemplate reject the dialog.
        if (name == QLatin1String(entry.name)) {
            return entry.kind;
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<MenuTemplate> ParseMenuTemplate(const QByteArray& json) {
    const auto object = ParseObject(json);
    if (!object) {
        return std::nullopt;
    }
    auto items = ParseMenuItems(object->value(QLatin1String("menu")), 0);
    // An empty menu counts as a failure, unlike an empty popup inside one.
    if (!items || items->empty()) {
        return std::nullopt;
    }
    return MenuTemplate{std::move(*items)};
}

std::optional<AcceleratorTable> ParseAcceleratorTable(const QByteArray& json) {
    const auto object = ParseObject(json);
    // The array must be present but may be empty, which gives a table without entries.
    if (!object || !object->value(QLatin1String("accelerators")).isArray()) {
        return std::nullopt;
    }
    AcceleratorTable table;
    for (const QJsonValue& entry : object->value(QLatin1String("accelerators")).toArray()) {
        const QJsonObject accelerator = entry.toObject();
        // PortableText keeps the key names in the file independent of the user's language and
        // platform.
        const QKeySequence key = QKeySequence::fromString(
            accelerator.value(QLatin1String("key")).toString(), QKeySequence::PortableText);
        const auto command = ReadId(accelerator.value(QLatin1String("command")));
        if (key.isEmpty() || !command) {
            return std::nullopt;
        }
        table.entries.push_back({key, *command});
    }
    return table;
}

std::optional<ToolBarTemplate> ParseToolBarTemplate(const QByteArray& json) {
    const auto object = ParseObject(json);
    if (!object) {
        return std::nullopt;
    }
    ToolBarTemplate toolBar;
    const auto bitmap = ReadId(object->value(QLatin1String("bitmap")));
    const auto buttonSize = ReadSize(object->value(QLatin1String("buttonSize")));
    const auto imageSize = ReadSize(object->value(QLatin1String("imageSize")));
    const QJsonValue buttons = object->value(QLatin1String("buttons"));
    if (!bitmap || !buttonSize || !imageSize || !buttons.isArray()) {
        return std::nullopt;
    }
    toolBar.bitmap = *bitmap;
    toolBar.buttonSize = *buttonSize;
    toolBar.imageSize = *imageSize;
    for (const QJsonValue& button : buttons.toArray()) {
        // Separators are picked out before ReadId, which takes positive ids only. The isDouble
        // test is needed because toInt(-1) also returns -1 for a value that is no number.
        if (button.isDouble() && button.toInt(-1) == ToolBarTemplate::kSeparator) {
            toolBar.buttons.push_back(ToolBarTemplate::kSeparator);
            continue;
        }
        const auto command = ReadId(button);
        if (!command) {
            return std::nullopt;
        }
        toolBar.buttons.push_back(*command);
    }
    return toolBar;
}

std::optional<DialogTemplate> ParseDialogTemplate(const QByteArray& json) {
    const auto object = ParseObject(json);
    if (!object) {
        return std::nullopt;
    }
    DialogTemplate dialog;
    dialog.caption = object->value(QLatin1String("caption")).toString();
    const QJsonObject font = object->value(QLatin1String("font")).toObject();
    dialog.fontFamily = font.value(QLatin1String("family")).toString();
    // A missing, fractional or non-numeric point size becomes 0 and is refused below, so each
    // dialog has to name a whole, positive size.
    dialog.fontPointSize = font.value(QLatin1String("pointSize")).toInt(0);
    dialog.fixedPitch = font.value(QLatin1String("fixedPitch")).toBool();
    const auto size = ReadSize(object->value(QLatin1String("size")));
    if (!size || dialog.fontPointSize <= 0) {
        return std::nullopt;
    }
    dialog.size = *size;
    // An absent pixelSize leaves the field unset, but one that is present has to be valid: a
    // malformed value fails the dialog instead of passing for absent.
    if (object->contains(QLatin1String("pixelSize"))) {
        dialog.pixelSize = ReadSize(object->value(QLatin1String("pixelSize")));
        if (!dialog.pixelSize) {
            return std::nullopt;
        }
    }
    dialog.centred = object->value(QLatin1String("centred")).toBool();
    // A missing controls array reads as empty, giving a dialog without controls.
    for (const QJsonValue& entry : object->value(QLatin1String("controls")).toArray()) {
        const QJsonObject control = entry.toObject();
        const auto kind = ControlKind(control.value(QLatin1String("kind")).toString());
        const auto rect = ReadRect(control.value(QLatin1String("rect")));
        // Only the kind and the rectangle are required of a control; the fields below take
        // defaults, so a label without an id gets id 0.
        if (!kind || !rect) {
            return std::nullopt;
        }
        DialogControl parsed;
        parsed.kind = *kind;
        parsed.rect = *rect;
        parsed.id = control.value(QLatin1String("id")).toInt(0);
        parsed.text = control.value(QLatin1String("text")).toString();
        // Only the exact word "center" centres the text; another value, or none, leaves centred
        // false.
        parsed.centred =
            control.value(QLatin1String("align")).toString() == QLatin1String("center");
        parsed.isDefault = control.value(QLatin1String("default")).toBool();
        parsed.resource = control.value(QLatin1String("resource")).toInt(0);
        dialog.controls.push_back(std::move(parsed));
    }
    return dialog;
}
