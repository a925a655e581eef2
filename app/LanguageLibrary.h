#pragma once
// CLanguageLibrary: the Chinese resource library, libOstrelChs.so, while it is loaded.
//
// The library is loaded only from the program's own installation: by QLibrary with an absolute
// path, from the folders given (by default the program's folder and ../lib beside it), never
// through the dynamic loader's search path, which the working folder or an environment variable
// could redirect to a planted library. Relative folders are skipped.
//
// While loaded, the library's window resources are mapped into the Qt resource system under
// kRoot, and Module() is a resource module that takes every resource, firmware included, from
// the library. Destroying the object unmaps the resources and unloads the library: every window
// built from it must be gone by then, and the image source must no longer use Firmware().
//
// User-interface thread only.

#include <QLibrary>
#include <QString>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "app/ResourceModule.h"
#include "app/chs/OstrelChsApi.h"
#include "update/images/ImageSource.h"

class CLanguageLibrary {
public:
    static constexpr char kFileName[] = "libOstrelChs.so";
    // Where the library's window resources appear in the Qt resource system.
    static constexpr char kRoot[] = "/velnor/chs";

    // The program's folder and ../lib beside it, as absolute paths.
    static std::vector<QString> DefaultFolders();

    // Loads the library from the first of `folders` that holds a loadable one with the lookup
    // function and its window resources; nullptr when none does. Nothing is reported: without the
    // library the program's own resources stay in use.
    static std::unique_ptr<CLanguageLibrary> Load(const std::vector<QString>& folders);

    ~CLanguageLibrary();

    CLanguageLibrary(const CLanguageLibrary&) = delete;
    CLanguageLibrary& operator=(const CLanguageLibrary&) = delete;

    // The absolute path the library was loaded from.
    const QString& Path() const { return path_; }
    // The source of every resource while the library is loaded.
    const CResourceModule& Module() const { return *module_; }
    // The library's firmware resources, for the image source.
    const IResourceModule& Firmware() const { return firmware_; }

private:
    class CFirmwareModule final : public IResourceModule {
    public:
        explicit CFirmwareModule(OstrelChsFindResourceFunction find) : find_(find) {}
        std::span<const std::uint8_t> FindResource(std::string_view typeName,
                                                   int id) const override;

    private:
        OstrelChsFindResourceFunction find_;
    };

    CLanguageLibrary(std::unique_ptr<QLibrary> library, QString path,
                     OstrelChsFindResourceFunction find, const unsigned char* bundle);

    std::unique_ptr<QLibrary> library_;
    QString path_;
    const unsigned char* bundle_;
    CFirmwareModule firmware_;
    std::unique_ptr<CResourceModule> module_;
};
