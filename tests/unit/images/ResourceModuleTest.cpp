// Which module supplies the firmware resources: the built-in one, or the one the language
// library brings, with no fall-back between them.

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "update/images/ImageDigest.h"
#include "update/images/ImageSource.h"
#include "update/images/Sha256.h"

namespace {

class CFakeModule final : public IResourceModule {
public:
    void Add(std::string typeName, int id, std::vector<std::uint8_t> bytes) {
        resources_[{std::move(typeName), id}] = std::move(bytes);
    }
    // The stored bytes, to be changed in place (same address, same size).
    std::vector<std::uint8_t>& Bytes(const std::string& typeName, int id) {
        return resources_.at({typeName, id});
    }
    std::span<const std::uint8_t> FindResource(std::string_view typeName, int id) const override {
        const auto found = resources_.find({std::string(typeName), id});
        if (found == resources_.end()) {
            return {};
        }
        return found->second;
    }

private:
    std::map<std::pair<std::string, int>, std::vector<std::uint8_t>> resources_;
};

class ResourceModuleTest : public testing::Test {
protected:
    CImageSource images;
};

TEST_F(ResourceModuleTest, BuiltInModuleMatchesTypeNameAndIdExactly) {
    struct Case {
        const char* name;
        const char* typeName;
        int id;
        std::size_t size;  // 0: lacking
    };
    const Case cases[] = {
        {"processor image", "PXA271", 157, 433'648},
        {"FPGA image", "FPGA", 158, 1'024'660},
        {"lower-case type name", "pxa271", 157, 0},
        {"type name with a blank", "FPGA ", 158, 0},
        {"empty type name", "", 157, 0},
        {"processor type with the FPGA id", "PXA271", 158, 0},
        {"FPGA type with the processor id", "FPGA", 157, 0},
        {"unknown id", "FPGA", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(BuiltInResourceModule().FindResource(c.typeName, c.id).size(), c.size);
        const auto image = images.ResourceImage(c.typeName, c.id);
        EXPECT_EQ(image.has_value(), c.size != 0);
        if (image) {
            EXPECT_EQ(image->size(), c.size);
        }
    }
}

TEST_F(ResourceModuleTest, ActiveModuleSuppliesItsOwnBytesWithoutFallBack) {
    CFakeModule library;
    library.Add("PXA271", 157, {1, 2, 3});
    images.SetResourceModule(&library);

    const auto pxa = images.ResourceImage("PXA271", 157);
    ASSERT_TRUE(pxa.has_value());
    EXPECT_EQ(std::vector<std::uint8_t>(pxa->begin(), pxa->end()),
              (std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_EQ(pxa->data(), library.FindResource("PXA271", 157).data()) << "bytes were copied";

    // The built-in module has "FPGA", but the active module does not: it is missing.
    EXPECT_FALSE(images.ResourceImage("FPGA", 158).has_value());

    images.SetResourceModule(nullptr);
    const auto fpga = images.ResourceImage("FPGA", 158);
    ASSERT_TRUE(fpga.has_value());
    EXPECT_EQ(fpga->size(), 1'024'660u);
    EXPECT_EQ(images.ResourceImage("PXA271", 157)->size(), 433'648u);
}

TEST_F(ResourceModuleTest, EmptyResourceCountsAsMissing) {
    CFakeModule library;
    library.Add("FPGA", 158, {});
    images.SetResourceModule(&library);
    EXPECT_FALSE(images.ResourceImage("FPGA", 158).has_value());
}

TEST_F(ResourceModuleTest, EmbeddedImagesDoNotDependOnTheModule) {
    const EmbeddedImage& before = images.Embedded('H');
    CFakeModule library;
    images.SetResourceModule(&library);
    const EmbeddedImage& after = images.Embedded('H');
    EXPECT_EQ(&after, &before);
    EXPECT_EQ(after.lengthWord, 79'335u);
}

// A digest is kept for the bytes a source hands out, until its images are replaced: a module
// installed again may hold other bytes at the same address and of the same size (a firmware
// folder freed and the next one read into the same memory).
TEST_F(ResourceModuleTest, ReplacedImagesAreHashedAfresh) {
    CFakeModule library;
    library.Add("PXA271", 157, {1, 2, 3});
    library.Add("FPGA", 158, {4, 5, 6});
    images.SetResourceModule(&library);
    const std::vector<ImagePartDigest> first = ImageDigests(images, '*');
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[1].sha256, Sha256Hex(std::vector<std::uint8_t>{4, 5, 6}));

    const std::uint8_t* const where = library.Bytes("FPGA", 158).data();
    library.Bytes("FPGA", 158) = {7, 8, 9};
    ASSERT_EQ(library.Bytes("FPGA", 158).data(), where);
    images.SetResourceModule(&library);
    EXPECT_EQ(ImageDigests(images, '*')[1].sha256,
              Sha256Hex(std::vector<std::uint8_t>{7, 8, 9}));
    // Another source with the built-in images is not touched by any of this.
    EXPECT_EQ(ImageDigests(BuiltInImages(), '*')[1].sha256,
              Sha256Hex(*BuiltInImages().ResourceImage("FPGA", 158)));
}

}  // namespace
