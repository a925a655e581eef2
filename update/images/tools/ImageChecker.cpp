#include "update/images/tools/ImageChecker.h"

#include "update/images/tools/FolderFiles.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <map>
#include <sstream>
#include <string_view>

namespace imagetool {
namespace {

// The texts the maintainer reads, in one place.
std::string EmptyText() {
    return "file is empty";
}
std::string NoRecordsText() {
    return "holds no records (length word 0)";
}
std::string NotMultipleText(std::uint64_t lengthWord) {
    return "length word " + std::to_string(lengthWord) +
           " is not a multiple of the record size 129";
}
std::string AboveFileText(std::uint64_t lengthWord, std::uint64_t fileSize) {
    return "length word " + std::to_string(lengthWord) + " is above the file size " +
           std::to_string(fileSize);
}
std::string BadIdText(std::uint64_t offset, unsigned id) {
    return "record at offset " + std::to_string(offset) + " has record id " + std::to_string(id) +
           "; only 25 and 24 are allowed";
}
std::string IdOrderText(std::uint64_t offset) {
    return "record at offset " + std::to_string(offset) +
           " has record id 25 after a record with id 24; every 25 must come before every 24";
}
std::string NoId24Text() {
    return "has no record with id 24; an image ends with its id 24 group";
}
std::string StandInFigureText(std::string_view what, std::uint64_t found, std::uint64_t expected) {
    return std::string(what) + ' ' + std::to_string(found) + " differs from the stand-in figure " +
           std::to_string(expected);
}
std::string ResourceSizeNoteText(std::uint64_t found, std::uint64_t expected) {
    return "has " + std::to_string(found) + " bytes, not the " + std::to_string(expected) +
           " of the stand-in; embedded as it is";
}
std::string LengthsLineText(std::size_t line, std::string_view what) {
    return "line " + std::to_string(line) + ": " + std::string(what);
}
constexpr std::string_view kLengthsFormatText =
    "expected \"<image file name> <length word in bytes>\"";

// An image's length word is 32 bits wide: no image file may be larger than it can describe.
constexpr std::uint64_t kImageFileLimit = std::numeric_limits<std::uint32_t>::max();
// Ends the fault text after the number, as in "more than the 4294967295 bytes a 32-bit length word
// can describe".
constexpr char kImageFileLimitWhy[] = "bytes a 32-bit length word can describe";
// lengths.txt holds fourteen short lines and perhaps comments; anything near this is no list.
constexpr std::uint64_t kLengthsFileLimit = 64 * 1024;
constexpr char kLengthsFileLimitWhy[] = "bytes a list of length words can take";

// Record and resource images share this bound, so a resource image above it is refused too,
// although it has no length word.
FolderFile ReadWholeFile(CFolderFiles& files, const std::string& name) {
    return files.Read(name, kImageFileLimit, kImageFileLimitWhy);
}

// Compares exactly, case included, with the fourteen built names: "image_a.bin" or "PXA271.bin" in
// lengths.txt is reported as a fault.
bool IsRecordImageName(std::string_view name) {
    return std::any_of(kRecordImages.begin(), kRecordImages.end(),
                       [name](const RecordImageLayout& layout) {
                           return RecordImageFileName(layout.letter) == name;
                       });
}

// lengths.txt: "<image file name> <length word>" per line; blank lines and lines starting with
// '#' are skipped. A missing file is no fault: every image then has its default length word.
std::map<std::string, std::uint32_t> ReadLengthWords(CFolderFiles& files,
                                                     std::vector<Fault>& faults) {
    std::map<std::string, std::uint32_t> lengthWords;
    const std::string fileName(kLengthsFileName);
    const FolderFile text = files.Read(fileName, kLengthsFileLimit, kLengthsFileLimitWhy);
    // Tested before the fault, because a missing file carries a fault text as well and would
    // otherwise be reported.
    if (text.missing) {
        return lengthWords;
    }
    if (text.fault) {
        faults.push_back({fileName, *text.fault});
        return lengthWords;
    }
    std::istringstream in(std::string(text.bytes.begin(), text.bytes.end()));
    std::string line;
    for (std::size_t number = 1; std::getline(in, line); ++number) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        std::istringstream fields(line);
        std::string name;
        std::string value;
        std::string extra;
        // Extraction skips leading blanks, so an indented '#' starts a comment too. On a blank
        // line it fails, and the short circuit keeps front() from being called on an empty string.
        if (!(fields >> name) || name.front() == '#') {
            continue;
        }
        // Exactly two fields are accepted: "image_A.bin 73788 # note" is a fault, since the text
        // after the number counts as a third field.
        if (!(fields >> value) || (fields >> extra)) {
            faults.push_back({fileName, LengthsLineText(number, kLengthsFormatText)});
            continue;
        }
        if (!IsRecordImageName(name)) {
            faults.push_back(
                {fileName, LengthsLineText(number, '"' + name + "\" is not a record image")});
            continue;
        }
        std::uint32_t lengthWord = 0;
        const char* end = value.data() + value.size();
        const auto [stop, status] = std::from_chars(value.data(), end, lengthWord);
        // from_chars takes no sign and reports a number beyond 32 bits, such as 4294967296,
        // through status. The test of stop refuses trailing characters: "0x10" parses as 0 and
        // stops at the 'x'.
        if (status != std::errc() || stop != end) {
            faults.push_back(
                {fileName, LengthsLineText(number, '"' + value + "\" is not a length word")});
            continue;
        }
        // emplace keeps the first entry, so a second line for the same image changes nothing but
        // is still a fault, even when both give the same number.
        if (!lengthWords.emplace(name, lengthWord).second) {
            faults.push_back({fileName, LengthsLineText(number, name + " is listed twice")});
        }
    }
    return lengthWords;
}

std::optional<std::string> CheckRecordImage(const RecordImageLayout& layout,
                                            std::span<const std::uint8_t> bytes,
                                            std::uint32_t lengthWord, FolderKind kind) {
    // Must come first, because 0 is a multiple of 129 and is never above the file size. An empty
    // file without a listed length word ends here too, except image D, whose default length word
    // is then above the file size.
    if (lengthWord == 0) {
        return NoRecordsText();
    }
    if (lengthWord % kRecordSize != 0) {
        return NotMultipleText(lengthWord);
    }
    if (lengthWord > bytes.size()) {
        return AboveFileText(lengthWord, bytes.size());
    }
    if (auto fault = CheckRecordStructure(bytes, lengthWord)) {
        return fault;
    }
    // Both figures are compared because they differ for image D: its length word is 605 * 129 =
    // 78,045, its file size 611 * 129 = 78,819.
    if (kind == FolderKind::StandIn) {
        if (lengthWord != LengthWord(layout)) {
            return StandInFigureText("length word", lengthWord, LengthWord(layout));
        }
        if (bytes.size() != StoredSize(layout)) {
            return StandInFigureText("file size", bytes.size(), StoredSize(layout));
        }
    }
    return std::nullopt;
}

}  // namespace

// Reads one byte in every 129, the record id, and never looks at the data blocks. The ids 25, 25,
// 24 pass; 25, 24, 25 fails at offset 258; 25, 25 fails at the end for want of an id 24. An empty
// image or a length word of 0 gives that last fault as well.
std::optional<std::string> CheckRecordStructure(std::span<const std::uint8_t> image,
                                                std::uint32_t lengthWord) {
    bool seenSecondGroup = false;
    // Callers may pass a length word above the image size; the walk then stops at the end of the
    // image.
    const std::size_t end = std::min<std::size_t>(lengthWord, image.size());
    for (std::size_t offset = 0; offset < end; offset += kRecordSize) {
        const std::uint8_t id = image[offset];
        if (id == kSecondGroupRecordId) {
            seenSecondGroup = true;
        } else if (id != kFirstGroupRecordId) {
            return BadIdText(offset, id);
        } else if (seenSecondGroup) {
            // Only id 25 can get here, as id 24 and unknown ids were dealt with above.
            return IdOrderText(offset);
        }
    }
    if (!seenSecondGroup) {
        return NoId24Text();
    }
    return std::nullopt;
}

CheckResult CheckFirmwareFolder(const std::filesystem::path& folder, FolderKind kind) {
    // The bytes read are dropped on return; the result holds texts and numbers only, no spans into
    // them.
    CFolderFiles files(folder);
    return CheckFirmwareFolder(files, kind);
}

// Faults come out in the order of the checks: lengths.txt, then images A to N, then the resource
// images. A fault in lengths.txt does not stop the image checks, which go on with the entries that
// could be read.
CheckResult CheckFirmwareFolder(CFolderFiles& files, FolderKind kind) {
    CheckResult result;
    const std::map<std::string, std::uint32_t> listed = ReadLengthWords(files, result.faults);

    for (std::size_t i = 0; i < kRecordImages.size(); ++i) {
        const RecordImageLayout& layout = kRecordImages[i];
        const std::string name = RecordImageFileName(layout.letter);
        const FolderFile file = ReadWholeFile(files, name);
        if (file.fault) {
            result.faults.push_back({name, *file.fault});
            continue;
        }
        // Without a listed length word the whole file is sent, except where the catalogue's
        // layout gives a length word shorter than the stored array (image D).
        std::uint32_t lengthWord = static_cast<std::uint32_t>(file.bytes.size());
        // A listed length word wins, for image D too. Without one, image D gets 78,045 and its
        // last six records stay unsent, while any other image gets its file size, which fits 32
        // bits because ReadWholeFile refuses larger files.
        if (const auto entry = listed.find(name); entry != listed.end()) {
            lengthWord = entry->second;
        } else if (layout.unsentRecords > 0) {
            lengthWord = LengthWord(layout);
        }
        if (auto fault = CheckRecordImage(layout, file.bytes, lengthWord, kind)) {
            result.faults.push_back({name, *fault});
            continue;
        }
        // The index follows kRecordImages, which is the order LengthTableSource writes. An image
        // with a fault leaves its entry at 0, one reason the table counts only when there are no
        // faults.
        result.lengthWords[i] = lengthWord;
    }

    for (const ResourceImageLayout& layout : kResourceImages) {
        const std::string name(layout.fileName);
        const FolderFile file = ReadWholeFile(files, name);
        if (file.fault) {
            result.faults.push_back({name, *file.fault});
        } else if (file.bytes.empty()) {
            result.faults.push_back({name, EmptyText()});
        } else if (file.bytes.size() != layout.size) {
            if (kind == FolderKind::StandIn) {
                result.faults.push_back(
                    {name, StandInFigureText("size", file.bytes.size(), layout.size)});
            } else {
                result.notes.push_back(
                    {name, ResourceSizeNoteText(file.bytes.size(), layout.size)});
            }
        }
    }
    return result;
}

std::string FormatFault(const std::filesystem::path& folder, const Fault& fault) {
    return (folder / fault.file).string() + ": " + fault.what;
}

// Every line ends in a comma, the last one too, and the suffix makes each number an unsigned
// literal: image A with 572 records gives "73788u,".
std::string LengthTableSource(const std::array<std::uint32_t, kRecordImageCount>& lengthWords) {
    std::string source =
        "// Written by velnor_make_images after checking the firmware: length words of images A "
        "to N.\n";
    for (const std::uint32_t lengthWord : lengthWords) {
        source += std::to_string(lengthWord) + "u,\n";
    }
    return source;
}

}  // namespace imagetool
