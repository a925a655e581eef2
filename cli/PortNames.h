#pragma once
// The ports named on the command line, turned into COM numbers of the process port map.
//
// A COM name (COM1..COM255, any case) resolves through the settings file's Ports group when it
// has entries, else through the fixed table, as in the window. A device path (/dev/ttyUSB0,
// /dev/serial/by-id/...) keeps its own path: it gets the COM number the Ports group or the fixed
// table gives that path, else the lowest number free. The process map then holds exactly the
// ports of the run, so the sessions (which connect by COM number) open exactly those devices.

#include <map>
#include <ostream>
#include <string>
#include <vector>

struct ResolvedPort {
    std::string name;  // as the user wrote it
    int comNumber = 0;
    std::string device;
};

struct PortResolution {
    std::vector<ResolvedPort> ports;  // in the order given
    std::string error;                // non-empty: a name is unknown or given twice
};

// `configured`: the Ports group's entries (COM number -> path); empty means the fixed table.
PortResolution ResolvePorts(const std::vector<std::string>& names,
                            const std::map<int, std::string>& configured);

// The Ports group of Dovrel.conf under $XDG_CONFIG_HOME, read as the window reads it; entries
// that are not COM1..COM255 with an absolute path are passed over with a line on `warnings`.
std::map<int, std::string> ReadPortsGroup(std::ostream& warnings);

// Makes the process port map hold exactly these ports.
void ApplyResolvedPorts(const std::vector<ResolvedPort>& ports);
