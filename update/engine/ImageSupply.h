#pragma once
// Where the engine takes the bytes it sends: the record images 'A' to 'N' and the two raw
// resource images of the two-part (dual-mode) update. The front end's image source supplies
// them; the bytes stay where they are for as long as the engine may read them.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

inline constexpr std::string_view kPxa271ResourceType = "PXA271";
inline constexpr std::string_view kFpgaResourceType = "FPGA";
inline constexpr int kPxa271ResourceId = 157;
inline constexpr int kFpgaResourceId = 158;

class IImageSupply {
public:
    virtual ~IImageSupply() = default;
    // Record image `letter` ('A'..'N'): the bytes the transfer takes, record id bytes included.
    virtual std::span<const std::uint8_t> RecordImage(char letter) const = 0;
    // A resource image by type name and id; nothing when the active module lacks it.
    virtual std::optional<std::span<const std::uint8_t>> ResourceImage(std::string_view typeName,
                                                                       int id) const = 0;
};
