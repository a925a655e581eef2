#include "update/images/FirmwareFolder.h"

#include <limits>
#include <map>

#include "update/images/Sha256.h"
#include "update/images/signing/SignedFolder.h"
#include "update/images/tools/FirmwareFile.h"
#include "update/images/tools/ImageChecker.h"
#include "update/images/tools/ImageLayout.h"

namespace {

// The files were checked a moment ago; this read is bounded all the same, as a file may have been
// swapped since.
bool ReadWhole(const std::filesystem::path& file, std::vector<std::uint8_t>& bytes) {
    imagetool::FirmwareFileBytes read = imagetool::ReadFirmwareFile(
        file, std::numeric_limits<std::uint32_t>::max(), "bytes a 32-bit length word can describe");
    if (read.fault) {
        return false;
    }
    bytes = std::move(read.bytes);
    return true;
}

}  // namespace

bool CFirmwareFolder::Load(const std::filesystem::path& folder, std::vector<std::string>& errors) {
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error)) {
        errors.push_back(folder.string() + ": is not a folder (" +
                         (error ? error.message() : std::string("no such folder")) + ")");
        return false;
    }
    const imagetool::CheckResult check =
        imagetool::CheckFirmwareFolder(folder, imagetool::FolderKind::RealFirmware);
    for (const imagetool::Fault& fault : check.faults) {
        errors.push_back(imagetool::FormatFault(folder, fault));
    }
    for (const imagetool::Fault& note : check.notes) {
        notes_.push_back(imagetool::FormatFault(folder, note));
    }
    if (!check.faults.empty()) {
        return false;
    }
    // The files were just checked; read them again for their bytes, and check the bytes we keep
    // once more, so a file changed in between is never sent unchecked.
    for (std::size_t i = 0; i < imagetool::kRecordImages.size(); ++i) {
        const std::string name = imagetool::RecordImageFileName(imagetool::kRecordImages[i].letter);
        std::vector<std::uint8_t>& bytes = recordBytes_[i];
        const std::uint32_t lengthWord = check.lengthWords[i];
        if (!ReadWhole(folder / name, bytes)) {
            errors.push_back((folder / name).string() + ": cannot be read");
            continue;
        }
        if (lengthWord > bytes.size()) {
            errors.push_back((folder / name).string() + ": changed while it was read");
            continue;
        }
        if (const auto fault = imagetool::CheckRecordStructure(bytes, lengthWord)) {
            errors.push_back((folder / name).string() + ": " + *fault);
            continue;
        }
        records_[i] = {bytes.data(), lengthWord, static_cast<std::uint32_t>(bytes.size())};
    }
    for (const auto& [name, target] : {std::pair{imagetool::kResourceImages[0].fileName, &pxa271_},
                                       std::pair{imagetool::kResourceImages[1].fileName, &fpga_}}) {
        const std::filesystem::path file = folder / std::string(name);
        if (!ReadWhole(file, *target) || target->empty()) {
            errors.push_back(file.string() + ": cannot be read or is empty");
        }
    }
    return errors.empty();
}

bool CFirmwareFolder::LoadSigned(const std::filesystem::path& folder,
                                 const MinisignPublicKey& trustedKey,
                                 const std::filesystem::path& keyFile,
                                 std::vector<std::string>& errors) {
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error)) {
        return Load(folder, errors);  // says what the name is
    }
    SignedFolderCheck check = CheckSignedFolder(folder, trustedKey, keyFile);
    if (!check.faults.empty()) {
        errors.insert(errors.end(), check.faults.begin(), check.faults.end());
        return false;
    }
    if (!Load(folder, errors)) {
        return false;
    }
    std::map<std::string, Sha256Digest> listed;
    for (const ManifestEntry& entry : check.manifest) {
        listed.emplace(entry.name, entry.sha256);
    }
    const auto kept = [&](const std::string& name, std::span<const std::uint8_t> bytes) {
        const auto found = listed.find(name);
        if (found == listed.end() || Sha256Of(bytes) != found->second) {
            errors.push_back((folder / name).string() +
                             ": changed while it was read; its bytes differ from SHA256SUMS");
        }
    };
    for (std::size_t i = 0; i < imagetool::kRecordImages.size(); ++i) {
        kept(imagetool::RecordImageFileName(imagetool::kRecordImages[i].letter), recordBytes_[i]);
    }
    kept(std::string(imagetool::kResourceImages[0].fileName), pxa271_);
    kept(std::string(imagetool::kResourceImages[1].fileName), fpga_);
    if (!errors.empty()) {
        return false;
    }
    signature_ = ImageSignature{check.signature.keyId, check.signature.release};
    return true;
}

CFirmwareFolder::~CFirmwareFolder() {
    // Only while the image source still takes its images from here: a folder loaded since has
    // taken its place.
    if (installedIn_ != nullptr && installedIn_->ResourceModule() == this) {
        installedIn_->SetRecordImages(nullptr);
        installedIn_->SetResourceModule(nullptr);
        installedIn_->SetSignature(nullptr);
    }
}

void CFirmwareFolder::Install(CImageSource& images) {
    installedIn_ = &images;
    images.SetRecordImages(&records_);
    images.SetResourceModule(this);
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

std::string JoinedErrors(const std::vector<std::string>& errors) {
    std::string text;
    for (const std::string& line : errors) {
        text += (text.empty() ? "" : "\n") + line;
    }
    return text;
}
