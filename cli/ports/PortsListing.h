#pragma once
// What `velnor ports` lists: one report of the port inspector per port of the map.
//
// With a Ports group every entry is a row, an absent device included: the operator listed it.
// With the fixed table (no Ports group) most of its 160 devices do not exist on a machine, so
// only the ports whose device is there are rows and the absent ones are counted, unless they
// are asked for.
//
// Threads: any thread; the inspection opens (and at once closes) each mapped device that exists
// and reads sysfs and /proc, a few milliseconds per port.

#include <vector>

#include "serial/PortMap.h"
#include "serial/SystemView.h"
#include "serial/ports/PortReport.h"

struct PortsListing {
    bool fixedTable = false;       // the map was the fixed table: there was no Ports group
    std::vector<PortReport> rows;  // COM1 to COM255 in order
    int absentLeftOut = 0;         // fixed-table ports left out as absent
};

// showAbsent: list the absent ports of the fixed table too (--all).
PortsListing ListPorts(const CPortMap& map, const SystemView& system, bool showAbsent);
