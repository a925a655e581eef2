#pragma once

// The build-time check of a folder of firmware images, stand-in or real. The build embeds the
// images only when the check finds no fault, so the program never carries an image whose record
// structure the transfer would misread.
//
// What is checked, for each record image image_A.bin ... image_N.bin:
//  - the file exists and can be read;
//  - its length word (from lengths.txt, else the file size; image D defaults to its 605 records)
//    is not 0, is a multiple of the record size 129 and is not above the file size;
//  - within the length word every record id is 25 or 24, every 25 comes before every 24, and the
//    image ends with its id 24 group;
//  - stand-ins only: the length word and the file size are exactly the figures of the layout.
// For each resource image PXA271.bin and FPGA.bin: the file exists and is not empty; stand-ins
// must have exactly 433,648 and 1,024,660 bytes, real firmware may have the size it has (a note
// says so when it differs).
//
// Each fault names its file and says what is wrong; the first fault of a file is reported and
// the check goes on with the next file, so one run lists every bad file.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "update/images/tools/FolderFiles.h"
#include "update/images/tools/ImageLayout.h"

namespace imagetool {

enum class FolderKind {
    StandIn,       // written by the generator: every figure must match the layout exactly
    RealFirmware,  // supplied by a maintainer: the structure must hold, sizes may differ
};

struct Fault {
    std::string file;  // file name within the folder, such as "image_C.bin" or "lengths.txt"
    std::string what;  // what is wrong, in words
};

struct CheckResult {
    std::vector<Fault> faults;  // empty when the folder may be embedded
    std::vector<Fault> notes;   // worth telling the maintainer, but no reason to stop
    // Length words of images A to N; meaningful only when faults is empty.
    std::array<std::uint32_t, kRecordImageCount> lengthWords{};
};

CheckResult CheckFirmwareFolder(const std::filesystem::path& folder, FolderKind kind);
// The same on files read once (FolderFiles.h): the images a program then takes from `files` are
// the very bytes checked here.
CheckResult CheckFirmwareFolder(CFolderFiles& files, FolderKind kind);

// The record structure of the first lengthWord bytes of image (records start every 129 bytes;
// nothing past image.size() is read): the fault text, or nothing when the structure holds.
std::optional<std::string> CheckRecordStructure(std::span<const std::uint8_t> image,
                                                std::uint32_t lengthWord);

// "<folder>/<file>: <what>", as the build prints it.
std::string FormatFault(const std::filesystem::path& folder, const Fault& fault);

// The generated include that gives the program the length words: one "<number>u," line per
// image, A to N, below a comment line.
std::string LengthTableSource(const std::array<std::uint32_t, kRecordImageCount>& lengthWords);

}  // namespace imagetool
