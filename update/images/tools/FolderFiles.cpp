/*
 * Keeps the outcome of each first read in a map by name, failures as well as bytes, so a file that
 * could not be read at first stays refused for as long as this object lives.
 */
#include "update/images/tools/FolderFiles.h"

namespace imagetool {

FolderFile CFolderFiles::Read(const std::string& name, std::uint64_t maxBytes,
                              const std::string& limitWhy) {
    auto found = files_.find(name);
    if (found == files_.end()) {
        FirmwareFileBytes read;
        if (sealed_) {
            read.fault = "file is missing";
            read.missing = true;
        } else {
            read = ReadFirmwareFile(folder_ / name, maxBytes, limitWhy);
        }
        found = files_.emplace(name, std::move(read)).first;
    }
    const FirmwareFileBytes& file = found->second;
    if (file.fault) {
        return {{}, file.fault, file.missing};
    }
    if (file.bytes.size() > maxBytes) {
        return {{},
                "has " + std::to_string(file.bytes.size()) + " bytes, more than the " +
                    std::to_string(maxBytes) + " " + limitWhy,
                false};
    }
    // The span points into the vector held by the map, whose nodes do not move when other names
    // are added.
    return {file.bytes, std::nullopt, false};
}

}  // namespace imagetool
