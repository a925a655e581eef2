// The fourteen record images and the two resource images as the program carries them: the
// figures the catalogue, the transfer and its progress bar rely on.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "update/images/ImageSource.h"

namespace {

// Checks the built-in images against fixed tables: the record images by walking their bytes and
// grouping consecutive records of one id, the resource images by size alone. The record test runs
// once per table row, and the row's letter serves both to look the image up and to name the test.
// Letters outside the range are tried apart, since a build with assertions dies on them while an
// NDEBUG build returns an empty image.
struct Group {
    unsigned recordId;
    std::uint32_t records;
    bool operator==(const Group&) const = default;
};

// Makes a failed comparison of group lists readable: the first group of image A prints as "155 x
// id 25".
std::ostream& operator<<(std::ostream& out, const Group& group) {
    return out << group.records << " x id " << group.recordId;
}

struct ImageCase {
    char letter;
    std::uint32_t lengthWord;
    std::uint32_t records;
    std::vector<Group> groups;
    std::uint32_t storedSize;
};

// Names the row in test names and failure messages instead of a dump of its bytes.
void PrintTo(const ImageCase& row, std::ostream* out) {
    *out << "image " << row.letter;
}

// The figures of a row depend on one another: for 'A', 155 + 417 = 572 records, and 572 * 129 =
// 73788 bytes. 'D' stores more than its length word covers: 78819 - 78045 = 774 bytes, six records
// that the walk does not reach.
const ImageCase kImageCases[] = {
    {'A', 73'788, 572, {{25, 155}, {24, 417}}, 73'788},
    {'B', 57'792, 448, {{25, 115}, {24, 333}}, 57'792},
    {'C', 73'272, 568, {{25, 119}, {24, 449}}, 73'272},
    {'D', 78'045, 605, {{24, 605}}, 78'819},
    {'E', 74'562, 578, {{25, 119}, {24, 459}}, 74'562},
    {'F', 72'885, 565, {{25, 166}, {24, 399}}, 72'885},
    {'G', 74'304, 576, {{25, 113}, {24, 463}}, 74'304},
    {'H', 79'335, 615, {{25, 170}, {24, 445}}, 79'335},
    {'I', 274'770, 2'130, {{24, 2'130}}, 274'770},
    {'J', 291'540, 2'260, {{24, 2'260}}, 291'540},
    {'K', 180'600, 1'400, {{24, 1'400}}, 180'600},
    {'L', 91'848, 712, {{24, 712}}, 91'848},
    {'M', 83'979, 651, {{25, 172}, {24, 479}}, 83'979},
    {'N', 55'986, 434, {{25, 105}, {24, 329}}, 55'986},
};

class EmbeddedImageTest : public testing::TestWithParam<ImageCase> {};

// Walks the image as the block reader does, one 129-byte record at a time up to the length word,
// and gathers the record groups.
TEST_P(EmbeddedImageTest, HasTheRecordStructureOfTheCatalogue) {
    const ImageCase& expected = GetParam();
    const EmbeddedImage& image = GetEmbeddedImage(expected.letter);

    EXPECT_EQ(image.lengthWord, expected.lengthWord);
    EXPECT_EQ(image.storedSize, expected.storedSize);
    // These three end the test before the walk, which reads through the pointer and goes as far as
    // the length word says. A length with a remainder would have its last, partial record counted
    // as a whole one.
    ASSERT_NE(image.bytes, nullptr);
    ASSERT_LE(image.lengthWord, image.storedSize);
    ASSERT_EQ(image.lengthWord % 129, 0u);

    std::vector<Group> groups;
    std::uint32_t records = 0;
    for (std::uint32_t offset = 0; offset < image.lengthWord; offset += 129) {
        const unsigned id = image.bytes[offset];
        // Only a change of id opens a group, so ids 25, 24, 25 would give three groups, not two:
        // the order of the records is checked as well as their number.
        if (groups.empty() || groups.back().recordId != id) {
            groups.push_back({id, 0});
        }
        ++groups.back().records;
        ++records;
    }
    EXPECT_EQ(records, expected.records);
    EXPECT_EQ(groups, expected.groups);

    // The addresses are compared, so the image source must hand out the very same object, not an
    // equal copy.
    EXPECT_EQ(&BuiltInImages().Embedded(expected.letter), &image);
}

INSTANTIATE_TEST_SUITE_P(AllImages, EmbeddedImageTest, testing::ValuesIn(kImageCases),
                         [](const testing::TestParamInfo<ImageCase>& row) {
                             return std::string("Image") + row.param.letter;
                         });

TEST(EmbeddedImageLetters, OnlyAToNAreImages) {
    // '@' and 'O' stand just outside 'A' to 'N' in ASCII; 'a' and 'n' show that case matters.
    for (const char letter : {'@', 'O', 'a', 'n', '\0'}) {
        SCOPED_TRACE(testing::Message() << "letter code " << static_cast<int>(letter));
#ifdef NDEBUG
        const EmbeddedImage& image = GetEmbeddedImage(letter);
        EXPECT_EQ(image.lengthWord, 0u);
        EXPECT_EQ(image.storedSize, 0u);
#else
        EXPECT_DEATH(GetEmbeddedImage(letter), "'A' to 'N'");
#endif
    }
}

struct ResourceCase {
    const char* typeName;
    int id;
    std::size_t size;
    std::size_t fullBlocks;
    std::size_t lastBlockBytes;
};

TEST(ResourceImages, HaveTheSizesTheDualModeSends) {
    // Blocks are counted in 128 bytes here, not 129: 433648 = 3387 * 128 + 112 and 1024660 = 8005
    // * 128 + 20, so both images end in a short block.
    const ResourceCase cases[] = {
        {"PXA271", 157, 433'648, 3'387, 112},
        {"FPGA", 158, 1'024'660, 8'005, 20},
    };
    std::size_t total = 0;
    for (const ResourceCase& c : cases) {
        SCOPED_TRACE(c.typeName);
        const auto bytes = BuiltInImages().ResourceImage(c.typeName, c.id);
        ASSERT_TRUE(bytes.has_value());
        EXPECT_EQ(bytes->size(), c.size);
        EXPECT_EQ(bytes->size() / 128, c.fullBlocks);
        EXPECT_EQ(bytes->size() % 128, c.lastBlockBytes);
        total += bytes->size();
    }
    EXPECT_EQ(total, 1'458'308u);
}

}  // namespace
