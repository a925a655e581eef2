/*
 * Prints the ports as bare words, as JSON lines or as text. Warnings about settings entries go to
 * `err`, so `out` carries the listing alone. The word form is tested first and so wins over the
 * JSON form. Each path returns the same exit status, so an empty list is no failure.
 */
#include "cli/PortsCommand.h"

#include "cli/ExitStatus.h"
#include "cli/PortNames.h"
#include "cli/PortWords.h"
#include "cli/PortsFormatting.h"
#include "cli/PortsListing.h"
#include "serial/PortMap.h"
#include "serial/SystemConsole.h"
#include "serial/SystemView.h"

int RunPortsCommand(const PortsArguments& arguments, std::ostream& out, std::ostream& err) {
    CPortMap map;
    if (const ConfiguredPorts configured = ReadPortsGroup(err)) {
        map.SetConfigured(*configured);
    } else {
        map.UseFixedTable();
    }
    if (arguments.names) {
        // The system console is never a port: it is not offered either.
        const SystemView& system = SystemView::Real();
        WritePortWords(
            map,
            [&system](const std::string& path) {
                // The existence test comes first, so the console check runs only for devices that
                // are present.
                return DeviceExistsOnDisk(path) && !IsSystemConsole(path, system);
            },
            out);
        out.flush();
        return kExitUpdated;
    }
    const PortsListing listing = ListPorts(map, SystemView::Real(), arguments.all);
    // One object per line with the summary last, so a reader can handle the output line by line.
    if (arguments.json) {
        for (const PortReport& report : listing.rows) {
            out << FormatPortJson(report) << '\n';
        }
        out << FormatPortsSummaryJson(listing) << '\n';
    } else {
        out << FormatPortsText(listing);
    }
    out.flush();
    return kExitUpdated;
}
