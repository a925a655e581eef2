#pragma once

// Deterministic stand-in firmware images, written at build time when no folder of real firmware
// is given. They have the exact sizes and record structure of the real images, so the catalogue,
// the transfer and its progress behave as with real firmware; their data bytes are a
// pseudo-random sequence seeded by the file name, so every image differs from every other, no
// data block is all zeros, and two runs write the same bytes.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "update/images/tools/ImageLayout.h"

namespace imagetool {

// The records of one image: id bytes as the layout gives them, each followed by 128 data bytes.
std::vector<std::uint8_t> MakeStandInRecordImage(const RecordImageLayout& layout);

// A raw resource image of the layout's size.
std::vector<std::uint8_t> MakeStandInResourceImage(const ResourceImageLayout& layout);

// Writes the fourteen record images, the two resource images and lengths.txt into folder
// (created when missing). Returns an error text naming the file that could not be written.
std::optional<std::string> GenerateStandInImages(const std::filesystem::path& folder);

}  // namespace imagetool
