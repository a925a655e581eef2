#pragma once
// A port whose device exists but could not be opened at start, as the Port dialog shows it.

#include <string>

struct UnavailablePort {
    int comNumber = 0;
    std::string device;          // as mapped
    std::string resolvedDevice;  // a by-id link's target, else the device
    std::string status;          // "no permission", "in use", "unusable"
    std::string reason;          // one sentence the operator can act on
};
