#pragma once
// The files of one firmware folder, each read at most once: the first time a name is asked for,
// the file is read whole into memory (bounded as ReadFirmwareFile bounds it); every later
// request gets those same bytes, and the file on disk is not opened again. A folder is checked
// on the bytes held here and its images are taken from them, so a file renamed into the folder
// after it was checked (by a sync tool, a second operator) is never seen, let alone sent.
//
// One thread at a time; the spans handed out stay valid as long as this object does.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>

#include "update/images/tools/FirmwareFile.h"

namespace imagetool {

// One file as it was read: its bytes, or what is wrong with it.
struct FolderFile {
    std::span<const std::uint8_t> bytes;
    std::optional<std::string> fault;  // as FirmwareFileBytes words it; nothing when read
    bool missing = false;              // no such file (the fault says so too)
};

class CFolderFiles {
public:
    explicit CFolderFiles(std::filesystem::path folder) : folder_(std::move(folder)) {}
    CFolderFiles(const CFolderFiles&) = delete;
    CFolderFiles& operator=(const CFolderFiles&) = delete;

    const std::filesystem::path& Folder() const { return folder_; }

    // The file `name` of the folder as first read. A file already read with a larger bound and
    // found larger than this `maxBytes` is refused as a first read would have refused it.
    FolderFile Read(const std::string& name, std::uint64_t maxBytes, const std::string& limitWhy);

    // From now on a name not read yet is missing, without a look at the folder: what was read
    // when the folder was checked is all it holds (a lengths.txt renamed in afterwards is not).
    void Seal() { sealed_ = true; }

private:
    std::filesystem::path folder_;
    std::map<std::string, FirmwareFileBytes> files_;
    bool sealed_ = false;
};

}  // namespace imagetool
