/*
 * Reads text values from a QSettings store addressed by a backslash-separated path. OpenKey checks
 * the path, opens the store and keeps it in key; ReadText then looks values up in it until
 * CloseKey or the destructor lets it go. Failures come back as status codes.
 */
#include "app/RegKey.h"

#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace {

constexpr char kSoftwareKey[] = "Software";
constexpr char kKeySeparator = '\\';

}  // namespace

CRegKey::CRegKey() = default;

CRegKey::~CRegKey() {
    CloseKey();
}

long CRegKey::OpenKey(RegRoot /*root*/, const std::string& subKeyPath) {
    // The path is recorded and the old key closed before any check, so after a failed call keyPath
    // names the refused path and ReadText returns kRegNotOpen.
    keyPath = subKeyPath;
    CloseKey();

    const QStringList parts = QString::fromStdString(subKeyPath).split(QChar(kKeySeparator));
    // Software\<organisation>[\<application>[\<section>]], no empty part.
    if (parts.size() < 2 || parts.size() > 4 || parts[0] != QLatin1String(kSoftwareKey)) {
        return kRegBadPath;
    }
    for (const QString& part : parts) {
        if (part.isEmpty() || part.contains(QLatin1Char('/'))) {
            return kRegBadPath;
        }
    }
    auto settings = parts.size() == 2 ? std::make_unique<QSettings>(parts[1])
                                      : std::make_unique<QSettings>(parts[1], parts[2]);
    switch (settings->status()) {
        case QSettings::NoError:
            break;
        case QSettings::AccessError:
            return kRegAccessDenied;
        case QSettings::FormatError:
            return kRegBadFormat;
    }
    if (parts.size() == 4) {
        settings->beginGroup(parts[3]);
    }
    key = std::move(settings);
    return kRegSuccess;
}

long CRegKey::ReadText(const std::string& valueName, std::string& text) {
    // Cleared first, so that each failure return below leaves the text empty.
    text.clear();
    if (!key) {
        return kRegNotOpen;
    }
    const QString name = QString::fromStdString(valueName);
    // QSettings takes a slash as a group separator, so such a name would reach into a subgroup.
    if (name.isEmpty() || name.contains(QLatin1Char('/'))) {
        return kRegValueMissing;
    }
    const QVariant value = key->value(name);
    if (!value.isValid()) {
        return kRegValueMissing;
    }
    QString found;
    if (value.typeId() == QMetaType::QString) {
        found = value.toString();
    } else if (value.typeId() == QMetaType::QStringList) {
        // The INI format splits a text with commas into a list; the stored text is the list
        // joined again.
        found = value.toStringList().join(QLatin1String(", "));
    } else {
        return kRegValueNotText;
    }
    // size() counts UTF-16 units, so a character outside the basic plane takes four bytes of the
    // limit.
    const std::size_t bytes = (static_cast<std::size_t>(found.size()) + 1) * sizeof(char16_t);
    if (bytes > kReadBufferBytes) {
        return kRegValueTooLarge;
    }
    text = found.toStdString();
    return kRegSuccess;
}

void CRegKey::CloseKey() {
    key.reset();
}
