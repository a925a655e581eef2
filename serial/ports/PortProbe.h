#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "serial/PortMap.h"
#include "serial/SystemView.h"
#include "serial/ports/PortReport.h"

// Finding the ports that can be used, and the port number kept in the settings.
//
// Ports are named by COM number; the caller's port map (PortMap.h) turns a number into a device
// or a remote address. A remote port is looked at over the network with short bounds (a free
// one answers and agrees its options; nothing on it is changed); the system console is never
// opened and never listed.
// All functions may run on any thread; the probe opens devices and so belongs off any path
// that must not wait.

// The logical device name of COM n: "\\.\COM<n>".
std::string ComDeviceName(int n);

// True when the device of COM comNumber exists and nobody else holds it: it was opened and
// locked as a connection would, and closed again at once, with nothing changed on it.
bool CanOpenExclusively(const CPortMap& ports, int comNumber);

// The logical names ("\\.\COM<n>") of COM1..COM255 that can be opened exclusively right now, in
// ascending order. A port that exists but is held by another program is left out.
std::vector<std::string> ProbePorts(const CPortMap& ports);

// What the probe found: the ports that can be opened, and each port whose device exists but
// cannot be opened, with the reason (an absent device is not listed).
struct PortProbeResult {
    std::vector<std::string> portNames;
    std::vector<PortReport> unavailable;
};
PortProbeResult ProbePortsWithReasons(const CPortMap& ports,
                                      const SystemView& system = SystemView::Real());

// The port number kept in the stored setting text (such as "COM3"). Without "COM" (exact upper
// case, anywhere in the text) it is 1. Otherwise the number is read at the text's fourth
// character, wherever "COM" was found (leading blanks skipped, optional sign); no number there,
// or one outside 1..255, gives 1.
std::int32_t PortNumberFromSetting(std::string_view text);
