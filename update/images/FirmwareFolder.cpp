/*
 * Loads a firmware folder into memory after checking it, then lends the bytes to an image source.
 * Load and LoadSigned both end in Take, which checks through one CFolderFiles and keeps copies in
 * this object; LoadAsConfigured chooses between them by whether a key file is named. Install
 * belongs after a successful load, since the image source receives pointers into this object's
 * members, and the destructor withdraws them.
 */
#include "update/images/FirmwareFolder.h"

#include <limits>
#include <string_view>

#include "update/images/signing/SignedFolder.h"
#include "update/images/tools/ImageChecker.h"
#include "update/images/tools/ImageLayout.h"

namespace {

// A file the check has read and passed: its bytes as read then.
std::vector<std::uint8_t> CheckedBytes(imagetool::CFolderFiles& files, std::string_view name) {
    // The limit is the largest 32-bit value because Take stores each record image's size in a
    // 32-bit storedSize.
    const imagetool::FolderFile file =
        files.Read(std::string(name), std::numeric_limits<std::uint32_t>::max(),
                   "bytes a length word can describe");
    return {file.bytes.begin(), file.bytes.end()};
}

bool IsFolder(const std::filesystem::path& folder, std::vector<std::string>& errors) {
    std::error_code error;
    if (std::filesystem::is_directory(folder, error)) {
        return true;
    }
    // is_directory can return false without setting an error, as for a path that names an ordinary
    // file, so a fallback text is needed.
    errors.push_back(folder.string() + ": is not a folder (" +
                     (error ? error.message() : std::string("no such folder")) + ")");
    return false;
}

}  // namespace

bool CFirmwareFolder::Load(const std::filesystem::path& folder, std::vector<std::string>& errors) {
    if (!IsFolder(folder, errors)) {
        return false;
    }
    imagetool::CFolderFiles files(folder);
    return Take(files, errors);
}

bool CFirmwareFolder::Take(imagetool::CFolderFiles& files, std::vector<std::string>& errors) {
    const imagetool::CheckResult check =
        imagetool::CheckFirmwareFolder(files, imagetool::FolderKind::RealFirmware);
    for (const imagetool::Fault& fault : check.faults) {
        errors.push_back(imagetool::FormatFault(files.Folder(), fault));
    }
    for (const imagetool::Fault& note : check.notes) {
        notes_.push_back(imagetool::FormatFault(files.Folder(), note));
    }
    // Notes alone do not stop the load; a single fault does, before any image bytes are copied
    // into the members.
    if (!check.faults.empty()) {
        return false;
    }
    // The bytes the check passed, from memory: nothing of the folder is read again.
    for (std::size_t i = 0; i < imagetool::kRecordImages.size(); ++i) {
        std::vector<std::uint8_t>& bytes = recordBytes_[i];
        bytes =
            CheckedBytes(files, imagetool::RecordImageFileName(imagetool::kRecordImages[i].letter));
        // The entry points into recordBytes_[i], so that vector must be filled first and left
        // alone afterwards. A length word of 1290 for a 1300-byte file gives lengthWord 1290 and
        // storedSize 1300.
        records_[i] = {bytes.data(), check.lengthWords[i],
                       static_cast<std::uint32_t>(bytes.size())};
    }
    pxa271_ = CheckedBytes(files, imagetool::kResourceImages[0].fileName);
    fpga_ = CheckedBytes(files, imagetool::kResourceImages[1].fileName);
    return true;
}

bool CFirmwareFolder::LoadSigned(const std::filesystem::path& folder,
                                 const MinisignPublicKey& trustedKey,
                                 const std::filesystem::path& keyFile,
                                 std::vector<std::string>& errors) {
    if (!IsFolder(folder, errors)) {
        return false;
    }
    imagetool::CFolderFiles files(folder);
    SignedFolderCheck check = CheckSignedFolder(files, trustedKey, keyFile);
    if (!check.faults.empty()) {
        errors.insert(errors.end(), check.faults.begin(), check.faults.end());
        return false;
    }
    // The images are checked and taken from the very bytes whose digests were just compared with
    // the manifest.
    if (!Take(files, errors)) {
        return false;
    }
    // Set only after Take succeeds, so a folder refused by the image check gets no signature from
    // this call.
    signature_ = ImageSignature{check.signature.keyId, check.signature.release};
    return true;
}

CFirmwareFolder::~CFirmwareFolder() {
    // Only while the image source still takes its images from here: a folder loaded since has
    // taken its place.
    if (installedIn_ != nullptr && installedIn_->ResourceModule() == this) {
        // Null pointers put the source back on its built-in images. The source must still exist
        // here, as installedIn_ is a plain pointer.
        installedIn_->SetRecordImages(nullptr);
        installedIn_->SetResourceModule(nullptr);
        installedIn_->SetSignature(nullptr);
    }
}

void CFirmwareFolder::Install(CImageSource& images) {
    installedIn_ = &images;
    images.SetRecordImages(&records_);
    images.SetResourceModule(this);
    // Points into the optional held by this object. A folder taken by Load alone has none, and the
    // null then clears a signature set by an earlier folder.
    images.SetSignature(signature_ ? &*signature_ : nullptr);
}

std::span<const std::uint8_t> CFirmwareFolder::FindResource(std::string_view typeName,
                                                            int id) const {
    if (typeName == kPxa271ResourceType && id == kPxa271ResourceId) {
        return pxa271_;
    }
    if (typeName == kFpgaResourceType && id == kFpgaResourceId) {
        return fpga_;
    }
    return {};
}

bool CFirmwareFolder::LoadAsConfigured(const std::filesystem::path& folder,
                                       const std::filesystem::path& trustedKeyFile,
                                       std::vector<std::string>& errors) {
    if (trustedKeyFile.empty()) {
        return Load(folder, errors);
    }
    const Parsed<MinisignPublicKey> key = ReadTrustedKey(trustedKeyFile);
    if (!key.value) {
        errors.push_back(key.fault);
        return false;
    }
    return LoadSigned(folder, *key.value, trustedKeyFile, errors);
}

// The newline is added only once the text is non-empty, so "a" and "b" become "a\nb" with none at
// the end, and an empty list gives an empty text.
std::string JoinedErrors(const std::vector<std::string>& errors) {
    std::string text;
    for (const std::string& line : errors) {
        text += (text.empty() ? "" : "\n") + line;
    }
    return text;
}
