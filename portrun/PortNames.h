#pragma once
// The ports named on the command line, turned into COM numbers of the process port map.
//
// A COM name (COM1..COM255, any case) resolves through the settings file's Ports group when the
// file has one (exactly its valid entries, even none), else through the fixed table, as in the
// window. A device path (/dev/ttyUSB0,
// /dev/serial/by-id/...) or a remote address (rfc2217://HOST:PORT, socket://HOST:PORT, see
// serial/PortAddress.h) keeps its own path: it gets the COM number the Ports group or the fixed
// table gives that path, else the lowest number that neither the map in use (the Ports group, or
// the fixed table) nor the run gives anything else; only when the run has taken every such
// number, the lowest the run leaves free. The process map then holds exactly the ports of the
// run, so the sessions (which connect by COM number) open exactly those devices.

#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

struct ResolvedPort {
    std::string name;  // as the user wrote it
    int comNumber = 0;
    std::string device;
    // A path or address that no map gives a number: `comNumber` is one nothing else uses and
    // serves this run only, so messages name the port by its path.
    bool runNumber = false;
    // Written as a device path or an address, not as a COM name: advice names the path.
    bool byPath = false;
};

struct PortResolution {
    std::vector<ResolvedPort> ports;  // in the order given
    std::string error;                // non-empty: a name is unknown or given twice
};

// The ports of the settings file: the valid entries of its Ports group (COM number -> path),
// which may be none; nothing when the file has no Ports group, so the fixed table is in use.
using ConfiguredPorts = std::optional<std::map<int, std::string>>;

PortResolution ResolvePorts(const std::vector<std::string>& names,
                            const ConfiguredPorts& configured);

// The Ports group of Dovrel.conf under $XDG_CONFIG_HOME, read by the settings library as the
// window reads it. Every skipped entry, a group left without a port and a file that cannot be
// read are named on `warnings`, one line each, as "velnor: warning: Ports: ...".
ConfiguredPorts ReadPortsGroup(std::ostream& warnings);
