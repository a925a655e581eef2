// The stand-in images the build writes when no real firmware is given: the same bytes on every
// run, passing the build's own check, different from each other and free of all-zero blocks.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "TempFolder.h"
#include "update/images/ImageSource.h"
#include "update/images/tools/ImageChecker.h"
#include "update/images/tools/StandInGenerator.h"

namespace {

// The 14 record images, the 2 resources and the list of length words.
const char* const kAllFiles[] = {
    "image_A.bin", "image_B.bin", "image_C.bin", "image_D.bin", "image_E.bin", "image_F.bin",
    "image_G.bin", "image_H.bin", "image_I.bin", "image_J.bin", "image_K.bin", "image_L.bin",
    "image_M.bin", "image_N.bin", "PXA271.bin",  "FPGA.bin",    "lengths.txt",
};

TEST(StandInImages, TwoRunsWriteTheSameFiles) {
    CTempFolder first;
    CTempFolder second;
    // The generator returns an empty optional on success.
    ASSERT_EQ(imagetool::GenerateStandInImages(first.Path()), std::nullopt);
    ASSERT_EQ(imagetool::GenerateStandInImages(second.Path()), std::nullopt);
    for (const char* name : kAllFiles) {
        SCOPED_TRACE(name);
        const std::vector<std::uint8_t> bytes = first.Read(name);
        // Two empty files would also compare equal, so the bytes must be there before the
        // comparison means anything.
        EXPECT_FALSE(bytes.empty());
        EXPECT_TRUE(bytes == second.Read(name)) << "the second run wrote other bytes";
    }
}

TEST(StandInImages, PassTheStandInCheckWithTheirLengthWords) {
    CTempFolder folder;
    ASSERT_EQ(imagetool::GenerateStandInImages(folder.Path()), std::nullopt);
    // In order from A to N, each a multiple of the 129-byte record: image A has 572 records, 572 *
    // 129 = 73788.
    const std::array<std::uint32_t, 14> expected = {
        73'788, 57'792,  73'272,  78'045,  74'562, 72'885, 74'304,
        79'335, 274'770, 291'540, 180'600, 91'848, 83'979, 55'986,
    };

    imagetool::CheckResult result =
        imagetool::CheckFirmwareFolder(folder.Path(), imagetool::FolderKind::StandIn);
    EXPECT_TRUE(result.faults.empty());
    EXPECT_TRUE(result.notes.empty());
    EXPECT_EQ(result.lengthWords, expected);

    // Without lengths.txt every image sends its whole file, except image D, whose length word
    // stays at its 605 records.
    std::filesystem::remove(folder.Path() / "lengths.txt");
    result = imagetool::CheckFirmwareFolder(folder.Path(), imagetool::FolderKind::StandIn);
    EXPECT_TRUE(result.faults.empty());
    EXPECT_EQ(result.lengthWords, expected);
}

// The bytes of every image split into its 128-byte data blocks (record id bytes left out).
std::vector<std::span<const std::uint8_t>> DataBlocks(std::span<const std::uint8_t> bytes,
                                                      bool records) {
    // The blocks are views into the given bytes, which must outlive the result.
    std::vector<std::span<const std::uint8_t>> blocks;
    const std::size_t step = records ? 129 : 128;
    const std::size_t skip = records ? 1 : 0;
    for (std::size_t offset = 0; offset < bytes.size(); offset += step) {
        // Shortens the last block of a resource whose size is no multiple of 128: PXA271.bin has
        // 433648 = 3387 * 128 + 112 bytes, so its last block has 112. In a record image each step
        // passes over the id byte and takes the 128 bytes after it.
        const std::size_t length = std::min<std::size_t>(128, bytes.size() - offset - skip);
        blocks.push_back(bytes.subspan(offset + skip, length));
    }
    return blocks;
}

// An image as built into the program. The records flag tells whether it is made of 129-byte
// records with an id byte in front or is plain data.
struct Embedded {
    std::string name;
    std::span<const std::uint8_t> bytes;
    bool records;
};

std::vector<Embedded> AllEmbedded() {
    std::vector<Embedded> all;
    for (char letter = 'A'; letter <= 'N'; ++letter) {
        const EmbeddedImage& image = GetEmbeddedImage(letter);
        // Takes the stored size rather than the length word, so the bytes image D holds beyond its
        // length word are compared as well.
        all.push_back({std::string("image_") + letter + ".bin",
                       std::span(image.bytes, image.storedSize), true});
    }
    all.push_back({"PXA271.bin", BuiltInResourceModule().FindResource("PXA271", 157), false});
    all.push_back({"FPGA.bin", BuiltInResourceModule().FindResource("FPGA", 158), false});
    return all;
}

TEST(StandInImages, EmbeddedImagesAreTheGeneratorsFiles) {
    // With real firmware built in, the embedded bytes are not the generator's, so there is nothing
    // to compare.
    if (!VELNOR_STAND_IN_FIRMWARE) {
        GTEST_SKIP() << "built with real firmware";
    }
    CTempFolder folder;
    ASSERT_EQ(imagetool::GenerateStandInImages(folder.Path()), std::nullopt);
    for (const Embedded& image : AllEmbedded()) {
        SCOPED_TRACE(image.name);
        const std::vector<std::uint8_t> file = folder.Read(image.name);
        // Unequal lengths count as different, so an image cut short fails as well.
        EXPECT_TRUE(std::ranges::equal(image.bytes, file));
    }
}

TEST(StandInImages, EveryImageDiffersAndNoBlockIsAllZeros) {
    if (!VELNOR_STAND_IN_FIRMWARE) {
        GTEST_SKIP() << "built with real firmware";
    }
    // Keeps copies as vectors, since spans have no ordering that a set could use.
    std::set<std::vector<std::uint8_t>> firstBlocks;
    for (const Embedded& image : AllEmbedded()) {
        SCOPED_TRACE(image.name);
        const auto blocks = DataBlocks(image.bytes, image.records);
        // Must stop here if there are no blocks, because front() needs at least one.
        ASSERT_FALSE(blocks.empty());
        // emplace reports false in second if an equal block is already in the set, that is, if an
        // earlier image starts with the same bytes.
        EXPECT_TRUE(firstBlocks.emplace(blocks.front().begin(), blocks.front().end()).second)
            << "starts like another image";
        // The id bytes are not in these blocks; being 24 or 25, they would hide a record whose
        // data is all zeros.
        const auto zeros = std::ranges::count_if(blocks, [](std::span<const std::uint8_t> b) {
            return std::ranges::all_of(b, [](std::uint8_t value) { return value == 0; });
        });
        EXPECT_EQ(zeros, 0);
    }
}

}  // namespace
