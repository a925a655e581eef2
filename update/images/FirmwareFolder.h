#pragma once
// A firmware folder of files named as the build's firmware folder names them (image_A.bin ...
// image_N.bin, PXA271.bin, FPGA.bin, optional lengths.txt; docs/firmware.md), checked by the
// build's own checker before anything is sent; with a trusted key, also its signed manifest
// (update/images/signing/SignedFolder.h). `velnor --firmware DIR` and the window's configured
// folder both load it here.
//
// Threads: Load on one thread before any session starts; Install makes the image source hand
// out these bytes for the rest of the run (the object must outlive every session).

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "update/images/ImageSource.h"
#include "update/images/signing/Minisign.h"
#include "update/images/tools/FolderFiles.h"

class CFirmwareFolder final : public IResourceModule {
public:
    CFirmwareFolder() = default;
    // Gives the image source its built-in images back if Install handed it these.
    ~CFirmwareFolder() override;
    CFirmwareFolder(const CFirmwareFolder&) = delete;
    CFirmwareFolder& operator=(const CFirmwareFolder&) = delete;

    // Reads the folder's files, each once, into memory, checks those bytes and keeps them: what
    // is sent is what was checked, whatever happens to the folder afterwards. On any fault
    // nothing is kept and `errors` has one line per bad file, naming the file and what is wrong.
    bool Load(const std::filesystem::path& folder, std::vector<std::string>& errors);
    // The same, after the folder's signature and manifest were checked against `trustedKey`
    // (read from `keyFile`, named in messages) on those same bytes: a file renamed into the
    // folder after the check (lengths.txt included) is never read.
    bool LoadSigned(const std::filesystem::path& folder, const MinisignPublicKey& trustedKey,
                    const std::filesystem::path& keyFile, std::vector<std::string>& errors);
    // The folder as a front end's settings name it: signed when `trustedKeyFile` is given (the
    // key is read from it, and a key that cannot be read is one more error), plain otherwise.
    bool LoadAsConfigured(const std::filesystem::path& folder,
                          const std::filesystem::path& trustedKeyFile,
                          std::vector<std::string>& errors);
    // Notes worth telling the operator (a real resource image's size differs from the stand-in's).
    const std::vector<std::string>& Notes() const { return notes_; }
    // The key id and release of a folder that LoadSigned took; nothing otherwise.
    const std::optional<ImageSignature>& Signature() const { return signature_; }

    // Makes `images` take the record and resource images from here, until this folder goes.
    void Install(CImageSource& images);

    std::span<const std::uint8_t> FindResource(std::string_view typeName, int id) const override;

private:
    // Checks the files read into `files` and keeps their bytes.
    bool Take(imagetool::CFolderFiles& files, std::vector<std::string>& errors);

    std::array<std::vector<std::uint8_t>, 14> recordBytes_;
    std::array<EmbeddedImage, 14> records_{};
    std::vector<std::uint8_t> pxa271_;
    std::vector<std::uint8_t> fpga_;
    std::vector<std::string> notes_;
    std::optional<ImageSignature> signature_;
    CImageSource* installedIn_ = nullptr;
};

// The errors of a load, a line each, as one text for a box or a message.
std::string JoinedErrors(const std::vector<std::string>& errors);
