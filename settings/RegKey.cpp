/*
 * Keeps settings keys on top of QSettings and reads or writes their text values. Both forms of
 * OpenKey turn a key into an organisation, an application and a group, have SettingsFileProblem
 * look at the file, and only then build the QSettings object that reads it. That object, held in
 * `key`, carries the current group, so the later reads, writes and listings are relative to it.
 * Until an open has succeeded, or after CloseKey, those calls return kRegNotOpen. Sub-key names
 * come from two sources merged, the store's own list and a scan of the file's section lines.
 */
#include "settings/RegKey.h"

#include <QFile>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <algorithm>

#include "settings/SettingsFile.h"

namespace {

constexpr char kSoftwareKey[] = "Software";
constexpr char kKeySeparator = '\\';
constexpr char kGroupSeparator = '/';
// The INI section the store keeps the values of the top level in.
constexpr char kTopLevelSection[] = "General";

// A section name as the store writes it in the file: %XX and %UXXXX stand for characters, a
// backslash separates groups.
QString UnescapedSectionName(const QString& written) {
    QString name;
    for (qsizetype i = 0; i < written.size(); ++i) {
        const QChar c = written[i];
        bool ok = false;
        // The six-character form is tried first. In %U0041 the four digits give 0x41, the letter
        // A; i moves on by 5 and the loop adds the sixth.
        if (c == QLatin1Char('%') && i + 5 < written.size() && written[i + 1] == QLatin1Char('U')) {
            const ushort unit = written.mid(i + 2, 4).toUShort(&ok, 16);
            if (ok) {
                name += QChar(unit);
                i += 5;
                continue;
            }
        }
        // Two digits here, so %20 becomes a space. When the digits are not hexadecimal the percent
        // sign falls through and is kept as it stands.
        if (c == QLatin1Char('%') && i + 2 < written.size()) {
            const ushort byte = written.mid(i + 1, 2).toUShort(&ok, 16);
            if (ok) {
                name += QChar(byte);
                i += 2;
                continue;
            }
        }
        // Turning the separator into a slash gives the spelling QSettings::group() uses, so names
        // can be compared with it. A backslash written as %5C was appended above and does not
        // count as a separator.
        name += c == QLatin1Char(kKeySeparator) ? QLatin1Char(kGroupSeparator) : c;
    }
    return name;
}

// The names of the sections written in the file directly inside `group` ("" for the top level),
// whether or not they hold a value.
QStringList WrittenSections(const QString& fileName, const QString& group) {
    QStringList names;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return names;
    }
    // The trailing slash keeps a group such as PortsOld from passing as something inside Ports,
    // and leaves out the section [Ports] itself.
    const QString prefix = group.isEmpty() ? QString() : group + QLatin1Char(kGroupSeparator);
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.size() < 2 || !line.startsWith(QLatin1Char('[')) ||
            !line.endsWith(QLatin1Char(']'))) {
            continue;
        }
        const QString section = UnescapedSectionName(line.mid(1, line.size() - 2));
        if (section == QLatin1String(kTopLevelSection) || !section.startsWith(prefix)) {
            continue;
        }
        // Only the first step below the group is wanted: for the group Ports, the section
        // Ports/more/x yields "more". At the top level the prefix is empty and the same section
        // yields "Ports".
        const QString inside =
            section.mid(prefix.size()).section(QLatin1Char(kGroupSeparator), 0, 0);
        if (!inside.isEmpty()) {
            names.append(inside);
        }
    }
    return names;
}

std::vector<std::string> SortedUnique(const QStringList& names) {
    std::vector<std::string> sorted;
    for (const QString& name : names) {
        sorted.push_back(name.toStdString());
    }
    // std::unique drops only neighbours that are equal, so the sort must come first. The
    // comparison is by bytes: Ports and ports both stay, and ReadPortSettings relies on seeing
    // each spelling.
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    return sorted;
}

// A slash would reach into another group, or another folder once the name becomes part of a file
// path; a backslash would add a step to keyPath.
bool IsPlainName(const QString& name) {
    return !name.isEmpty() && !name.contains(QLatin1Char(kGroupSeparator)) &&
           !name.contains(QLatin1Char(kKeySeparator));
}

long StatusOf(const QSettings& settings) {
    switch (settings.status()) {
        case QSettings::NoError:
            return kRegSuccess;
        case QSettings::AccessError:
            return kRegAccessDenied;
        case QSettings::FormatError:
            return kRegBadFormat;
    }
    // Reached only for a status outside the three above; OpenKey then still leaves the key open,
    // as for damaged lines.
    return kRegBadFormat;
}

}  // namespace

// The constructor and destructor are defined here because the header only declares QSettings, and
// unique_ptr needs the complete type to delete it.
CRegKey::CRegKey() = default;

CRegKey::~CRegKey() {
    CloseKey();
}

long CRegKey::OpenKey(RegRoot /*root*/, const std::string& subKeyPath) {
    keyPath = subKeyPath;
    CloseKey();

    // The split keeps empty parts, so a trailing backslash, as in Software\Dovrel\, gives a third,
    // empty part that IsPlainName turns down.
    const QStringList parts = QString::fromStdString(subKeyPath).split(QChar(kKeySeparator));
    // Software\<organisation>[\<application>[\<section>]], no empty part.
    if (parts.size() < 2 || parts.size() > 4 || parts[0] != QLatin1String(kSoftwareKey)) {
        return kRegBadPath;
    }
    for (const QString& part : parts) {
        if (!IsPlainName(part)) {
            return kRegBadPath;
        }
    }
    // The store reads the whole file as it is built: look at it first.
    const QString path = SettingsFilePath(parts[1], parts.size() == 2 ? QString() : parts[2]);
    refusal = SettingsFileProblem(path);
    if (!refusal.empty()) {
        fileName = path.toStdString();
        return kRegAccessDenied;
    }
    auto settings = parts.size() == 2 ? std::make_unique<QSettings>(parts[1])
                                      : std::make_unique<QSettings>(parts[1], parts[2]);
    fileName = settings->fileName().toStdString();
    const long status = StatusOf(*settings);
    // The new object is dropped and `key` stays null, but fileName remains set so that the caller
    // can name the file.
    if (status == kRegAccessDenied) {
        return status;
    }
    if (parts.size() == 4) {
        settings->beginGroup(parts[3]);
    }
    key = std::move(settings);
    return status;
}

long CRegKey::OpenKey(const CRegKey& parent, const std::string& subKeyName) {
    // Taken before anything is closed: the parent may be this key.
    const std::string path = parent.keyPath + kKeySeparator + subKeyName;
    if (!parent.key) {
        keyPath = path;
        CloseKey();
        return kRegNotOpen;
    }
    const QString organisation = parent.key->organizationName();
    const QString application = parent.key->applicationName();
    const QString parentGroup = parent.key->group();
    keyPath = path;
    CloseKey();

    const QString name = QString::fromStdString(subKeyName);
    if (!IsPlainName(name)) {
        return kRegBadPath;
    }
    const QString file = SettingsFilePath(organisation, application);
    refusal = SettingsFileProblem(file);
    if (!refusal.empty()) {
        fileName = file.toStdString();
        return kRegAccessDenied;
    }
    auto settings = application.isEmpty() ? std::make_unique<QSettings>(organisation)
                                          : std::make_unique<QSettings>(organisation, application);
    fileName = settings->fileName().toStdString();
    const long status = StatusOf(*settings);
    if (status == kRegAccessDenied) {
        return status;
    }
    // A separate QSettings object starts at the top level, so the full group is given: parent
    // group Ports and name more make Ports/more. The parent's own group is not moved.
    settings->beginGroup(parentGroup.isEmpty() ? name
                                               : parentGroup + QLatin1Char(kGroupSeparator) + name);
    key = std::move(settings);
    return status;
}

long CRegKey::ReadText(const std::string& valueName, std::string& text, std::size_t bufferBytes) {
    text.clear();
    if (!key) {
        return kRegNotOpen;
    }
    const QString name = QString::fromStdString(valueName);
    if (name.isEmpty() || name.contains(QLatin1Char(kGroupSeparator))) {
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
    } else if (value.typeId() == QMetaType::Int || value.typeId() == QMetaType::LongLong ||
               value.typeId() == QMetaType::UInt || value.typeId() == QMetaType::ULongLong) {
        // A number stored by this process's own settings object reads back as a number until
        // the file is read again; its text is what the file holds.
        found = value.toString();
    } else {
        return kRegValueNotText;
    }
    // Counts UTF-16 units, not characters or UTF-8 bytes: 4096 units need 8194 bytes with the
    // zero, and a character outside the basic plane takes two units.
    const std::size_t bytes = (static_cast<std::size_t>(found.size()) + 1) * sizeof(char16_t);
    if (bytes > bufferBytes) {
        return kRegValueTooLarge;
    }
    text = found.toStdString();
    return kRegSuccess;
}

long CRegKey::WriteText(const std::string& valueName, const std::string& text) {
    if (!key) {
        return kRegNotOpen;
    }
    const QString name = QString::fromStdString(valueName);
    if (name.isEmpty() || name.contains(QLatin1Char(kGroupSeparator))) {
        return kRegValueMissing;
    }
    key->setValue(name, QString::fromStdString(text));
    // setValue alone only changes the copy in memory; sync writes it out now, so that the status
    // below can tell a failed write.
    key->sync();
    return key->status() == QSettings::NoError ? kRegSuccess : kRegAccessDenied;
}

long CRegKey::EnumValues(std::vector<std::string>& names) const {
    names.clear();
    if (!key) {
        return kRegNotOpen;
    }
    names = SortedUnique(key->childKeys());
    return kRegSuccess;
}

long CRegKey::EnumSubKeys(std::vector<std::string>& names) const {
    names.clear();
    if (!key) {
        return kRegNotOpen;
    }
    names = SortedUnique(key->childGroups() + WrittenSections(key->fileName(), key->group()));
    return kRegSuccess;
}

std::string CRegKey::FileName() const {
    return fileName;
}

// keyPath is left alone, which both forms of OpenKey need: they store the new path before calling
// this.
void CRegKey::CloseKey() {
    key.reset();
    fileName.clear();
}
