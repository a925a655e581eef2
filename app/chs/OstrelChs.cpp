// The Chinese resource library: resources only, found through one exported lookup function.
// The library depends on nothing but the C run-time; it contains no code besides the lookup.

#include <cstring>
#include <type_traits>

#include "app/chs/OstrelChsApi.h"
#include "update/images/FirmwareResourceSymbols.h"

// Maps a type name and numeric id to a byte range linked into the library. Begin and end symbols
// delimit each range; the exported lookup searches a small table of them, and Found turns the
// matching pair into a pointer and a size. Nothing is copied, so the caller gets the library's own
// bytes.
VELNOR_FIRMWARE_RESOURCE_SYMBOLS(ostrel_chs)

extern "C" {
__attribute__((visibility("hidden"))) extern const unsigned char ostrel_chs_ui_begin[];
__attribute__((visibility("hidden"))) extern const unsigned char ostrel_chs_ui_end[];
}

namespace {

constexpr char kPxa271Type[] = "PXA271";
constexpr int kPxa271Id = 157;
constexpr char kFpgaType[] = "FPGA";
constexpr int kFpgaId = 158;

struct Resource {
    const char* typeName;
    int id;
    const unsigned char* begin;
    const unsigned char* end;
};

// The end symbol marks the position just past the last byte, so the difference is the length.
const unsigned char* Found(const Resource& resource, std::size_t* size) {
    *size = static_cast<std::size_t>(resource.end - resource.begin);
    return resource.begin;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) const unsigned char* OstrelChsFindResource(
    const char* typeName, int id, std::size_t* size) {
    const Resource resources[] = {
        {kUiBundleResourceType, kUiBundleResourceId, ostrel_chs_ui_begin, ostrel_chs_ui_end},
        {kPxa271Type, kPxa271Id, ostrel_chs_pxa271_begin, ostrel_chs_pxa271_end},
        {kFpgaType, kFpgaId, ostrel_chs_fpga_begin, ostrel_chs_fpga_end},
    };
    // Checked first, because even a failed lookup writes 0 through it.
    if (size == nullptr) {
        return nullptr;
    }
    *size = 0;
    if (typeName == nullptr) {
        return nullptr;
    }
    for (const Resource& resource : resources) {
        // Both parts must match: "FPGA" with 157 finds nothing.
        if (resource.id == id && std::strcmp(resource.typeName, typeName) == 0) {
            return Found(resource, size);
        }
    }
    return nullptr;
}

// The definition does not use the header's function type, so without this a changed parameter
// would still compile.
static_assert(std::is_same_v<decltype(&OstrelChsFindResource), OstrelChsFindResourceFunction>,
              "the exported lookup must match the signature the program calls");
