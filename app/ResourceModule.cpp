/*
 * Loads resources by numeric id from files under one root folder. The string table is parsed once
 * in the constructor and served from memory; menus, accelerators, toolbars, dialogs and images are
 * read and decoded again on each call, so the root must stay readable as long as they are asked
 * for. ReadFile is the single way to the data, and its empty result for a file that cannot be
 * opened becomes an empty optional or a null image further up.
 */
#include "app/ResourceModule.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtGlobal>
#include <utility>

#include "update/images/ImageSource.h"

namespace {

constexpr char kStringTableFile[] = "strings.json";
constexpr int kIconSizes[] = {16, 32, 48};
constexpr QChar kPromptSeparator = QLatin1Char('\n');

// Text that is not a JSON object gives an empty table. Entries are judged one by one: a key that
// is not a positive decimal number, or a value that is not a string, is skipped and the rest are
// kept.
std::map<int, QString> ParseStringTable(const QByteArray& json) {
    std::map<int, QString> strings;
    const QJsonObject table = QJsonDocument::fromJson(json).object();
    for (auto it = table.begin(); it != table.end(); ++it) {
        bool ok = false;
        const int id = it.key().toInt(&ok);
        if (ok && id > 0 && it.value().isString()) {
            strings[id] = it.value().toString();
        }
    }
    return strings;
}

}  // namespace

// The built-in resources live in a static library; register them explicitly, since nothing
// would otherwise pull their initialiser into the program. Q_INIT_RESOURCE must be used outside
// any namespace.
static void RegisterBuiltInResources() {
    static const bool registered = [] {
        Q_INIT_RESOURCE(velnor_en);
        return true;
    }();
    (void)registered;
}

// The firmware pointer is borrowed, not owned: whatever it points to must outlive this module.
CResourceModule::CResourceModule(QString root, const IResourceModule* firmware)
    : root_(std::move(root)), firmware_(firmware) {
    // Must come before the first ReadFile, since the root may lie in the built-in resources.
    RegisterBuiltInResources();
    strings_ = ParseStringTable(ReadFile(QString::fromLatin1(kStringTableFile)));
}

QByteArray CResourceModule::ReadFile(const QString& relativePath) const {
    QFile file(root_ + QLatin1Char('/') + relativePath);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return file.readAll();
}

std::optional<QString> CResourceModule::String(int id) const {
    const auto found = strings_.find(id);
    if (found == strings_.end()) {
        return std::nullopt;
    }
    return found->second;
}

QString CResourceModule::StringOr(int id, const char* fallback) const {
    return String(id).value_or(QString::fromUtf8(fallback));
}

QString CResourceModule::ToolTip(int commandId) const {
    // A prompt of "Opens the port\nOpen" gives "Open". A missing string and one without a line
    // break both give an empty tooltip.
    const QString prompt = String(commandId).value_or(QString());
    const auto separator = prompt.indexOf(kPromptSeparator);
    return separator < 0 ? QString() : prompt.mid(separator + 1);
}

std::optional<MenuTemplate> CResourceModule::Menu(int id) const {
    return ParseMenuTemplate(ReadFile(QStringLiteral("menu/%1.json").arg(id)));
}

std::optional<AcceleratorTable> CResourceModule::Accelerators(int id) const {
    return ParseAcceleratorTable(ReadFile(QStringLiteral("accelerators/%1.json").arg(id)));
}

std::optional<ToolBarTemplate> CResourceModule::ToolBar(int id) const {
    return ParseToolBarTemplate(ReadFile(QStringLiteral("toolbar/%1.json").arg(id)));
}

std::optional<DialogTemplate> CResourceModule::Dialog(int id) const {
    return ParseDialogTemplate(ReadFile(QStringLiteral("dialog/%1.json").arg(id)));
}

QImage CResourceModule::BitmapImage(int id) const {
    // Decoded from the bytes, not from the path: nothing keeps referring to the module's data
    // (which a language library takes away when it is released).
    return QImage::fromData(ReadFile(QStringLiteral("bitmap/%1.png").arg(id)), "PNG");
}

QPixmap CResourceModule::Bitmap(int id) const {
    return QPixmap::fromImage(BitmapImage(id));
}

QIcon CResourceModule::Icon(int id) const {
    QIcon icon;
    // A size whose file is missing or does not decode is left out, and the icon is built from the
    // others. Id 128 at size 16 is read from icon/128/16.png.
    for (const int size : kIconSizes) {
        const QImage image =
            QImage::fromData(ReadFile(QStringLiteral("icon/%1/%2.png").arg(id).arg(size)), "PNG");
        if (!image.isNull()) {
            icon.addPixmap(QPixmap::fromImage(image));
        }
    }
    return icon;
}

const IResourceModule& CResourceModule::Firmware() const {
    return firmware_ != nullptr ? *firmware_ : BuiltInResourceModule();
}

const CResourceModule& BuiltInResources() {
    // Built on the first call and kept until the program ends, so callers may hold on to the
    // reference.
    static const CResourceModule module(QString::fromLatin1(kBuiltInResourceRoot), nullptr);
    return module;
}
