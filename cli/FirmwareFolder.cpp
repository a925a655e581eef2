/*
 * Reads a firmware folder into memory and serves its images to the program through CImageSource.
 * Load fills the record images and the two resource images, Install then registers pointers to
 * them, and FindResource answers lookups from the same buffers. Install belongs after a Load that
 * returned true, because a failed Load can leave some images filled and others not. The object has
 * to stay alive and in place while the images are in use, and its destructor withdraws the
 * registration.
 */
#include "cli/FirmwareFolder.h"

#include <limits>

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

// Collects errors instead of stopping at the first bad file, so one run can report them all. Only
// an unusable folder or a fault from the folder check ends it early; notes are kept even then.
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
        // The length word comes from the earlier check, the bytes from this read. With a word of
        // 5000 and a file that now holds 4000 bytes, the record would reach past the buffer.
        if (lengthWord > bytes.size()) {
            errors.push_back((folder / name).string() + ": changed while it was read");
            continue;
        }
        if (const auto fault = imagetool::CheckRecordStructure(bytes, lengthWord)) {
            errors.push_back((folder / name).string() + ": " + *fault);
            continue;
        }
        // Stores a pointer into recordBytes_[i], so that vector must not be resized or refilled
        // while the record is in use.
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

// Only an installed object clears the source, so one whose Load failed leaves another's
// registration alone.
CFirmwareFolder::~CFirmwareFolder() {
    if (installed_) {
        CImageSource::Instance().SetRecordImages(nullptr);
        CImageSource::Instance().SetResourceModule(nullptr);
    }
}

void CFirmwareFolder::Install() {
    installed_ = true;
    CImageSource::Instance().SetRecordImages(&records_);
    CImageSource::Instance().SetResourceModule(this);
}

// The span views this object's own buffer. An empty span means no such resource, which is why Load
// refuses an empty resource file.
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
