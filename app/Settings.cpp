#include "app/Settings.h"

#include <QDir>
#include <QRegularExpression>
#include <QSettings>
#include <QString>
#include <QVariant>

#include "app/RegKey.h"

namespace {

constexpr int kLowestComNumber = 1;
constexpr int kHighestComNumber = 255;

QString ProfileKey(const char* section, const char* entry) {
    return QString::fromUtf8(section) + QLatin1Char('/') + QString::fromUtf8(entry);
}

}  // namespace

std::string ReadMonitorPort() {
    CRegKey key;
    if (key.OpenKey(RegRoot::CurrentUser, kCompanyKeyPath) != kRegSuccess) {
        return {};
    }
    std::string text;
    key.ReadText(kMonitorPortValue, text);
    return text;
}

int ReadProfileInt(const char* section, const char* entry, int defaultValue) {
    QSettings profile(QString::fromUtf8(kSettingsOrganisation),
                      QString::fromUtf8(kSettingsApplication));
    const QVariant value = profile.value(ProfileKey(section, entry));
    if (!value.isValid()) {
        return defaultValue;
    }
    bool ok = false;
    const int number = value.toString().trimmed().toInt(&ok);
    return ok ? number : defaultValue;
}

bool WriteProfileInt(const char* section, const char* entry, int value) {
    QSettings profile(QString::fromUtf8(kSettingsOrganisation),
                      QString::fromUtf8(kSettingsApplication));
    profile.setValue(ProfileKey(section, entry), value);
    profile.sync();
    return profile.status() == QSettings::NoError;
}

QString ProfileFileName() {
    return QSettings(QString::fromUtf8(kSettingsOrganisation),
                     QString::fromUtf8(kSettingsApplication))
        .fileName();
}

std::map<int, std::string> ReadPortSettings() {
    static const QRegularExpression comName(QStringLiteral("^COM([0-9]{1,3})$"));
    QSettings settings{QString::fromUtf8(kSettingsOrganisation)};
    settings.beginGroup(QString::fromUtf8(kPortsGroup));
    std::map<int, std::string> entries;
    for (const QString& name : settings.childKeys()) {
        const QRegularExpressionMatch match = comName.match(name);
        if (!match.hasMatch()) {
            continue;
        }
        const int number = match.captured(1).toInt();
        const QString path = settings.value(name).toString();
        if (number < kLowestComNumber || number > kHighestComNumber || path.isEmpty() ||
            !QDir::isAbsolutePath(path)) {
            continue;
        }
        entries[number] = path.toStdString();
    }
    return entries;
}
