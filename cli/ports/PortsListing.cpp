/*
 * Moves the inspector's reports into rows in the order they come, and under the fixed table counts
 * absent ones instead unless showAbsent is set.
 */
#include "cli/ports/PortsListing.h"

PortsListing ListPorts(const CPortMap& map, const SystemView& system, bool showAbsent) {
    PortsListing listing;
    listing.fixedTable = map.UsesFixedTable();
    for (PortReport& report : InspectMappedPorts(map, system)) {
        if (listing.fixedTable && !showAbsent && report.status == PortStatus::Absent) {
            ++listing.absentLeftOut;
            continue;
        }
        listing.rows.push_back(std::move(report));
    }
    return listing;
}
