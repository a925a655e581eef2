#include "serial/PortMap.h"

#include <array>
#include <mutex>
#include <string_view>

namespace {

struct DefaultRange {
    int firstCom;
    std::string_view devicePrefix;
};

constexpr int kDevicesPerRange = 32;

constexpr std::array<DefaultRange, 5> kDefaultTable{{
    {1, "/dev/ttyS"},
    {33, "/dev/ttyUSB"},
    {65, "/dev/ttyACM"},
    {97, "/dev/ttyAMA"},
    {129, "/dev/rfcomm"},
}};

}  // namespace

void CPortMap::UseFixedTable() {
    std::unique_lock<std::shared_mutex> hold(guard);
    configured.reset();
}

void CPortMap::SetConfigured(std::map<int, std::string> entries) {
    std::unique_lock<std::shared_mutex> hold(guard);
    configured = std::move(entries);
}

bool CPortMap::UsesFixedTable() const {
    std::shared_lock<std::shared_mutex> hold(guard);
    return !configured.has_value();
}

std::optional<std::string> CPortMap::DevicePath(int comNumber) const {
    {
        std::shared_lock<std::shared_mutex> hold(guard);
        if (configured) {
            const auto entry = configured->find(comNumber);
            if (entry == configured->end()) {
                return std::nullopt;
            }
            return entry->second;
        }
    }
    for (const DefaultRange& range : kDefaultTable) {
        if (comNumber >= range.firstCom && comNumber < range.firstCom + kDevicesPerRange) {
            return std::string(range.devicePrefix) + std::to_string(comNumber - range.firstCom);
        }
    }
    return std::nullopt;
}

CPortMap& CPortMap::Process() {
    static CPortMap map;
    return map;
}
