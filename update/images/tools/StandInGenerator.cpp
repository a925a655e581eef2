#include "update/images/tools/StandInGenerator.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <span>
#include <string_view>
#include <system_error>

namespace imagetool {
namespace {

// SplitMix64: a tiny generator whose output is fixed by its definition, unlike the standard
// library's distributions, so the stand-ins are the same on every compiler.
class CSplitMix64 {
public:
    explicit CSplitMix64(std::uint64_t seed) : state_(seed) {}

    // The sum and the products are meant to wrap modulo 2^64. Only the sum is kept in state_; the
    // mixing works on a copy.
    std::uint64_t Next() {
        state_ += 0x9E3779B97F4A7C15ULL;
        std::uint64_t z = state_;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }

private:
    std::uint64_t state_;
};

// FNV-1a of the file name: a different seed for every image.
std::uint64_t SeedFor(std::string_view fileName) {
    std::uint64_t hash = 0xCBF29CE484222325ULL;
    for (const char c : fileName) {
        // Plain char may be signed; without the cast a byte above 127 would be sign-extended and
        // alter the high bits of the hash.
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001B3ULL;
    }
    return hash;
}

// One draw serves eight bytes, lowest byte first whatever the host's byte order, so a 128-byte
// block takes 16 draws. A short block drops what is left of its last draw: the final 20 bytes of
// FPGA.bin take three draws and use half of the third. The block must not be empty, since all_of
// holds for an empty range and block[0] would not exist.
void FillBlock(CSplitMix64& random, std::span<std::uint8_t> block) {
    std::uint64_t bits = 0;
    for (std::size_t i = 0; i < block.size(); ++i) {
        if (i % sizeof(bits) == 0) {
            bits = random.Next();
        }
        block[i] = static_cast<std::uint8_t>(bits >> (8 * (i % sizeof(bits))));
    }
    // An all-zero block would look like erased flash; the stand-ins promise never to hold one.
    if (std::all_of(block.begin(), block.end(), [](std::uint8_t b) { return b == 0; })) {
        block[0] = 1;
    }
}

std::optional<std::string> WriteFile(const std::filesystem::path& file,
                                     std::span<const std::uint8_t> bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (out) {
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        // Closing flushes the buffer before the stream is tested, so an error that shows only
        // then, such as a full disk, is still reported. The test below also catches a failed open.
        out.close();
    }
    if (!out) {
        return file.string() + ": cannot be written: " + std::strerror(errno);
    }
    return std::nullopt;
}

}  // namespace

std::vector<std::uint8_t> MakeStandInRecordImage(const RecordImageLayout& layout) {
    std::vector<std::uint8_t> bytes(StoredSize(layout));
    CSplitMix64 random(SeedFor(RecordImageFileName(layout.letter)));
    const std::uint32_t records = StoredSize(layout) / kRecordSize;
    for (std::uint32_t record = 0; record < records; ++record) {
        const std::size_t offset = std::size_t{record} * kRecordSize;
        // Records past the first group all get id 24, the unsent ones included, so all 611 records
        // of image D have it.
        bytes[offset] = record < layout.id25Records ? kFirstGroupRecordId : kSecondGroupRecordId;
        FillBlock(random, std::span(bytes).subspan(offset + 1, kBlockSize));
    }
    return bytes;
}

std::vector<std::uint8_t> MakeStandInResourceImage(const ResourceImageLayout& layout) {
    std::vector<std::uint8_t> bytes(layout.size);
    CSplitMix64 random(SeedFor(layout.fileName));
    for (std::size_t offset = 0; offset < bytes.size(); offset += kBlockSize) {
        const std::size_t length = std::min<std::size_t>(kBlockSize, bytes.size() - offset);
        FillBlock(random, std::span(bytes).subspan(offset, length));
    }
    return bytes;
}

std::optional<std::string> GenerateStandInImages(const std::filesystem::path& folder) {
    std::error_code error;
    // A folder that already exists is no error here; files of the same names in it are
    // overwritten.
    std::filesystem::create_directories(folder, error);
    if (error) {
        return folder.string() + ": cannot be created: " + error.message();
    }
    std::string lengths =
        "# Length words of the stand-in record images: the bytes each transfer takes.\n";
    for (const RecordImageLayout& layout : kRecordImages) {
        const std::string name = RecordImageFileName(layout.letter);
        if (auto failure = WriteFile(folder / name, MakeStandInRecordImage(layout))) {
            return failure;
        }
        // Lists the length word, not the stored size: image D is entered as 78045 although its
        // file has 78,819 bytes.
        lengths += name + ' ' + std::to_string(LengthWord(layout)) + '\n';
    }
    for (const ResourceImageLayout& layout : kResourceImages) {
        if (auto failure = WriteFile(folder / layout.fileName, MakeStandInResourceImage(layout))) {
            return failure;
        }
    }
    const auto* text = reinterpret_cast<const std::uint8_t*>(lengths.data());
    return WriteFile(folder / kLengthsFileName, std::span(text, lengths.size()));
}

}  // namespace imagetool
