/*
 * Builds a temporary tree with a user and a system folder and points QSettings at both. The
 * constructor first makes sure the program's own config home is set, then creates the folders and
 * registers their paths, so the object has to exist before a test creates its QSettings. Those
 * paths belong to the whole process: a second live object would take them over, and the destructor
 * removes the tree without resetting them.
 */
#include "SettingsFolder.h"

#include <stdlib.h>

#include <QSettings>
#include <QString>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace {

std::filesystem::path MakeTemporaryFolder() {
    // mkdtemp overwrites the six X characters in place, so the pattern must be a mutable string
    // and holds the folder's real name afterwards.
    std::string pattern = (std::filesystem::temp_directory_path() / "velnor-settings-XXXXXX");
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot make a temporary settings folder");
    }
    return pattern;
}

// XDG_CONFIG_HOME of the whole test program, made when the first case starts (before any
// QSettings reads it) and removed when the program ends.
class CProgramConfigHome {
public:
    CProgramConfigHome() : folder_(MakeTemporaryFolder()) {
        setenv("XDG_CONFIG_HOME", folder_.c_str(), 1);
    }
    ~CProgramConfigHome() {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    CProgramConfigHome(const CProgramConfigHome&) = delete;
    CProgramConfigHome& operator=(const CProgramConfigHome&) = delete;

private:
    std::filesystem::path folder_;
};

void UseProgramConfigHome() {
    static CProgramConfigHome home;
}

QString QtPath(const std::filesystem::path& path) {
    return QString::fromStdString(path.string());
}

}  // namespace

// The comma expression sets XDG_CONFIG_HOME before root_ is made. root_ is declared first in the
// class, so user_ and system_ can build on it.
CSettingsFolder::CSettingsFolder()
    : root_((UseProgramConfigHome(), MakeTemporaryFolder())),
      user_(root_ / "user"),
      system_(root_ / "system") {
    std::filesystem::create_directories(user_);
    std::filesystem::create_directories(system_);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QtPath(user_));
    QSettings::setPath(QSettings::NativeFormat, QSettings::SystemScope, QtPath(system_));
}

CSettingsFolder::~CSettingsFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
}

void CSettingsFolder::WriteCompanyFile(const std::string& text) const {
    std::ofstream file(user_ / "Dovrel.conf", std::ios::binary | std::ios::trunc);
    file << text;
    if (!file) {
        throw std::runtime_error("cannot write Dovrel.conf");
    }
}

std::string CSettingsFolder::ReadFile(const std::string& name) const {
    std::ifstream file(user_ / name, std::ios::binary);
    if (!file) {
        return "(missing)";
    }
    std::ostringstream text;
    // An empty file yields an empty string here; "(missing)" comes only from a failed open.
    text << file.rdbuf();
    return text.str();
}
