// Which module supplies the firmware resources: the built-in one, or the one the language
// library brings, with no fall-back between them.

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "update/images/ImageSource.h"

namespace {

class CFakeModule final : public IResourceModule {
public:
    void Add(std::string typeName, int id, std::vector<std::uint8_t> bytes) {
        resources_[{std::move(typeName), id}] = std::move(bytes);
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
    void TearDown() override { CImageSource::Instance().SetResourceModule(nullptr); }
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
        const auto image = CImageSource::Instance().ResourceImage(c.typeName, c.id);
        EXPECT_EQ(image.has_value(), c.size != 0);
        if (image) {
            EXPECT_EQ(image->size(), c.size);
        }
    }
}

TEST_F(ResourceModuleTest, ActiveModuleSuppliesItsOwnBytesWithoutFallBack) {
    CFakeModule library;
    library.Add("PXA271", 157, {1, 2, 3});
    CImageSource::Instance().SetResourceModule(&library);

    const auto pxa = CImageSource::Instance().ResourceImage("PXA271", 157);
    ASSERT_TRUE(pxa.has_value());
    EXPECT_EQ(std::vector<std::uint8_t>(pxa->begin(), pxa->end()),
              (std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_EQ(pxa->data(), library.FindResource("PXA271", 157).data()) << "bytes were copied";

    // The built-in module has "FPGA", but the active module does not: it is missing.
    EXPECT_FALSE(CImageSource::Instance().ResourceImage("FPGA", 158).has_value());

    CImageSource::Instance().SetResourceModule(nullptr);
    const auto fpga = CImageSource::Instance().ResourceImage("FPGA", 158);
    ASSERT_TRUE(fpga.has_value());
    EXPECT_EQ(fpga->size(), 1'024'660u);
    EXPECT_EQ(CImageSource::Instance().ResourceImage("PXA271", 157)->size(), 433'648u);
}

TEST_F(ResourceModuleTest, EmptyResourceCountsAsMissing) {
    CFakeModule library;
    library.Add("FPGA", 158, {});
    CImageSource::Instance().SetResourceModule(&library);
    EXPECT_FALSE(CImageSource::Instance().ResourceImage("FPGA", 158).has_value());
}

TEST_F(ResourceModuleTest, EmbeddedImagesDoNotDependOnTheModule) {
    const EmbeddedImage& before = CImageSource::Instance().Embedded('H');
    CFakeModule library;
    CImageSource::Instance().SetResourceModule(&library);
    const EmbeddedImage& after = CImageSource::Instance().Embedded('H');
    EXPECT_EQ(&after, &before);
    EXPECT_EQ(after.lengthWord, 79'335u);
}

}  // namespace
