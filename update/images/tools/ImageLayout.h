#pragma once

// The form of the sixteen firmware images that the rest of the program relies on: the record
// structure of the fourteen record images A to N and the sizes of the two raw resource images.
// The build-time tool uses it to write stand-in images and to check real ones. Host code only:
// nothing here is linked into the program.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace imagetool {

// A record image is a run of records: one record id byte, then one 128-byte data block.
inline constexpr std::uint32_t kRecordSize = 129;
inline constexpr std::uint32_t kBlockSize = 128;

// An image holds a group of records with id 25 (possibly none) followed by a group with id 24.
inline constexpr std::uint8_t kFirstGroupRecordId = 25;
inline constexpr std::uint8_t kSecondGroupRecordId = 24;

inline constexpr std::size_t kRecordImageCount = 14;

struct RecordImageLayout {
    char letter;                  // 'A' to 'N'
    std::uint32_t id25Records;    // the first group
    std::uint32_t id24Records;    // the second group, up to the length word
    std::uint32_t unsentRecords;  // id 24 records stored beyond the length word, never sent
};

// One row per image, A to N in order.
inline constexpr std::array<RecordImageLayout, kRecordImageCount> kRecordImages = {{
    {'A', 155, 417, 0},
    {'B', 115, 333, 0},
    {'C', 119, 449, 0},
    {'D', 0, 605, 6},
    {'E', 119, 459, 0},
    {'F', 166, 399, 0},
    {'G', 113, 463, 0},
    {'H', 170, 445, 0},
    {'I', 0, 2130, 0},
    {'J', 0, 2260, 0},
    {'K', 0, 1400, 0},
    {'L', 0, 712, 0},
    {'M', 172, 479, 0},
    {'N', 105, 329, 0},
}};

struct ResourceImageLayout {
    std::string_view fileName;
    std::uint32_t size;
};

inline constexpr std::array<ResourceImageLayout, 2> kResourceImages = {{
    {"PXA271.bin", 433'648},
    {"FPGA.bin", 1'024'660},
}};

// Beside the images: one line "<image file name> <length word>" per record image.
inline constexpr std::string_view kLengthsFileName = "lengths.txt";

// "image_A.bin" for 'A'.
std::string RecordImageFileName(char letter);

// A file a program takes from a firmware folder: a record image, a resource image, lengths.txt.
bool IsFirmwareFileName(std::string_view name);

// Bytes the transfer takes from the image: its records up to the length word.
std::uint32_t LengthWord(const RecordImageLayout& layout);

// Bytes stored, the unsent records included.
std::uint32_t StoredSize(const RecordImageLayout& layout);

}  // namespace imagetool
