/*
 * Looks a COM number up in the configured entries or, when none were set, in a table of ranges of
 * 32 numbers each, so COM34 becomes /dev/ttyUSB1 (34 - 33).
 */
#include "serial/PortMap.h"

#include <array>
#include <string_view>

namespace {

struct DefaultRange {
    int firstCom;
    std::string_view devicePrefix;
};

constexpr int kDevicesPerRange = 32;

// The starts lie kDevicesPerRange apart, so no number falls into two ranges.
constexpr std::array<DefaultRange, 5> kDefaultTable{{
    {1, "/dev/ttyS"},
    {33, "/dev/ttyUSB"},
    {65, "/dev/ttyACM"},
    {97, "/dev/ttyAMA"},
    {129, "/dev/rfcomm"},
}};

}  // namespace

void CPortMap::UseFixedTable() {
    configured.reset();
}

void CPortMap::SetConfigured(std::map<int, std::string> entries) {
    configured = std::move(entries);
}

bool CPortMap::UsesFixedTable() const {
    return !configured.has_value();
}

std::optional<std::string> CPortMap::DevicePath(int comNumber) const {
    // Once entries are set the ranges below are not consulted, even for a number the entries lack.
    if (configured) {
        const auto entry = configured->find(comNumber);
        if (entry == configured->end()) {
            return std::nullopt;
        }
        return entry->second;
    }
    for (const DefaultRange& range : kDefaultTable) {
        if (comNumber >= range.firstCom && comNumber < range.firstCom + kDevicesPerRange) {
            return std::string(range.devicePrefix) + std::to_string(comNumber - range.firstCom);
        }
    }
    return std::nullopt;
}
