/*
 * Loads a shared library, gets a resource bundle through its lookup function and registers that
 * with Qt under a fixed root. Load tries the folders in turn and builds the object only once every
 * step has succeeded, handing it the open library. Qt reads the bundle in place, so the library
 * must stay loaded until the bundle is unregistered.
 */
#include "app/LanguageLibrary.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>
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
        // An absolute path: QLibrary opens exactly this file first and, being given a folder,
        // never asks the dynamic loader to search. The file exists, so a failure to load it
        // ends the attempt in this folder.
        auto library = std::make_unique<QLibrary>(path);
        // Resolves every symbol now, so a library with a missing one fails here and not at a later
        // call.
        library->setLoadHints(QLibrary::ResolveAllSymbolsHint);
        if (!library->load()) {
            continue;
        }
        auto find = reinterpret_cast<OstrelChsFindResourceFunction>(
            library->resolve(kOstrelChsFindResourceSymbol));
        std::size_t bundleSize = 0;
        const unsigned char* bundle =
            find != nullptr ? find(kUiBundleResourceType, kUiBundleResourceId, &bundleSize)
                            : nullptr;
        // A missing lookup function ends up here too, as a null bundle. The library is already
        // loaded, and dropping the QLibrary would not unload it, hence the explicit unload.
        if (bundle == nullptr || bundleSize == 0 ||
            !QResource::registerResource(bundle, QString::fromLatin1(kRoot))) {
            library->unload();
            continue;
        }
        return std::unique_ptr<CLanguageLibrary>(
            new CLanguageLibrary(std::move(library), path, find, bundle));
    }
    return nullptr;
}

CLanguageLibrary::CLanguageLibrary(std::unique_ptr<QLibrary> library, QString path,
                                   OstrelChsFindResourceFunction find, const unsigned char* bundle)
    : library_(std::move(library)), path_(std::move(path)), bundle_(bundle), firmware_(find) {
    // The leading colon marks a Qt resource path; registration takes the same root without it. The
    // module keeps to firmware_, which is declared earlier and so already built.
    module_ =
        std::make_unique<CResourceModule>(QLatin1Char(':') + QLatin1String(kRoot), &firmware_);
}

CLanguageLibrary::~CLanguageLibrary() {
    module_.reset();
    QResource::unregisterResource(bundle_, QString::fromLatin1(kRoot));
    // A QLibrary keeps the library loaded until told otherwise.
    library_->unload();
}

std::span<const std::uint8_t> CLanguageLibrary::CFirmwareModule::FindResource(
    std::string_view typeName, int id) const {
    // A string_view need not end in a null character, which the C function needs, so the name is
    // copied.
    const std::string type(typeName);
    std::size_t size = 0;
    const unsigned char* bytes = find_(type.c_str(), id, &size);
    if (bytes == nullptr) {
        return {};
    }
    return {bytes, size};
}
