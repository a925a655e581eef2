#include "app/LanguageLibrary.h"

#include <dlfcn.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QResource>
#include <string>

namespace {

constexpr char kLibFolderBesideProgram[] = "../lib";

}  // namespace

std::vector<QString> CLanguageLibrary::DefaultFolders() {
    const QDir programFolder(QCoreApplication::applicationDirPath());
    return {
        programFolder.absolutePath(),
        QDir::cleanPath(programFolder.absoluteFilePath(QLatin1String(kLibFolderBesideProgram)))};
}

std::unique_ptr<CLanguageLibrary> CLanguageLibrary::Load(const std::vector<QString>& folders) {
    for (const QString& folder : folders) {
        if (folder.isEmpty() || !QDir::isAbsolutePath(folder)) {
            continue;
        }
        const QString path = QDir::cleanPath(folder + QLatin1Char('/') + QLatin1String(kFileName));
        if (!QFileInfo(path).isFile()) {
            continue;
        }
        // An absolute path: the dynamic loader opens exactly this file and searches nowhere.
        const std::string nativePath = QFile::encodeName(path).toStdString();
        void* handle = dlopen(nativePath.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) {
            continue;
        }
        auto find = reinterpret_cast<OstrelChsFindResourceFunction>(
            dlsym(handle, kOstrelChsFindResourceSymbol));
        std::size_t bundleSize = 0;
        const unsigned char* bundle =
            find != nullptr ? find(kUiBundleResourceType, kUiBundleResourceId, &bundleSize)
                            : nullptr;
        if (bundle == nullptr || bundleSize == 0 ||
            !QResource::registerResource(bundle, QString::fromLatin1(kRoot))) {
            dlclose(handle);
            continue;
        }
        return std::unique_ptr<CLanguageLibrary>(new CLanguageLibrary(handle, path, find, bundle));
    }
    return nullptr;
}

CLanguageLibrary::CLanguageLibrary(void* handle, QString path, OstrelChsFindResourceFunction find,
                                   const unsigned char* bundle)
    : handle_(handle), path_(std::move(path)), bundle_(bundle), firmware_(find) {
    module_ =
        std::make_unique<CResourceModule>(QLatin1Char(':') + QLatin1String(kRoot), &firmware_);
}

CLanguageLibrary::~CLanguageLibrary() {
    module_.reset();
    QResource::unregisterResource(bundle_, QString::fromLatin1(kRoot));
    dlclose(handle_);
}

std::span<const std::uint8_t> CLanguageLibrary::CFirmwareModule::FindResource(
    std::string_view typeName, int id) const {
    const std::string type(typeName);
    std::size_t size = 0;
    const unsigned char* bytes = find_(type.c_str(), id, &size);
    if (bytes == nullptr) {
        return {};
    }
    return {bytes, size};
}
