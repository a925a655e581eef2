#pragma once

#include <string>
#include <vector>

#include "serial/SystemView.h"

// The links that name serial devices: a Ports entry may name a stable link such as
// /dev/serial/by-id/usb-..., which udev points at the device the adapter has today.
//
// Both functions read links only (no device is opened) and may run on any thread.

// The device that path finally names: its links followed, each relative target taken from the
// link's own folder. A path that is no link, or a link whose target cannot be read, stays as it
// is; a loop of links stops after a bounded number of steps.
std::string ResolveDevicePath(const std::string& path, const SystemView& system);

// The /dev/serial/by-id links that resolve to device (a resolved path), sorted; empty when there
// is no such folder.
std::vector<std::string> ByIdNames(const std::string& device, const SystemView& system);

// The same for /dev/serial/by-path: names of the physical place (the USB socket or PCI slot) the
// device is plugged into, whichever adapter sits there.
std::vector<std::string> ByPathNames(const std::string& device, const SystemView& system);
