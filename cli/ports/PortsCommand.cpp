/*
 * Picks one of three outputs from the arguments: a udev rule for one named port, the bare
 * completion words, or the full listing as text or JSON. The rule path returns before a port map
 * is built; the other two share a map filled from the Ports group or, without one, from the fixed
 * table. Results go to `out` and errors to `err`, so a result can be redirected on its own.
 */
#include "cli/ports/PortsCommand.h"

#include "cli/ExitStatus.h"
#include "cli/output/PortsFormatting.h"
#include "cli/output/TerminalText.h"
#include "cli/ports/PortWords.h"
#include "cli/ports/PortsListing.h"
#include "portrun/PortNames.h"
#include "serial/DeviceLinks.h"
#include "serial/PortAddress.h"
#include "serial/PortMap.h"
#include "serial/SystemConsole.h"
#include "serial/SystemView.h"
#include "serial/ports/SlotRule.h"

namespace {

int PrintSlotRule(const PortsArguments& arguments, std::ostream& out, std::ostream& err) {
    const PortResolution resolution = ResolvePorts({arguments.udevRulePort}, ReadPortsGroup(err));
    if (!resolution.error.empty()) {
        err << "velnor: error: " << PrintableText(resolution.error) << "\n";
        return kExitUsage;
    }
    const std::string& named = resolution.ports.front().device;
    // A remote address has no device node for the lookups below, so it is turned away before they
    // run.
    if (LooksRemote(named)) {
        err << "velnor: error: " << PrintableText(named)
            << " is a remote port: a udev rule names devices on this computer\n";
        return kExitUsage;
    }
    const SystemView& system = SystemView::Real();
    const std::string device = ResolveDevicePath(named, system);
    const SlotRule rule =
        MakeSlotRule(ReadSlotIdentity(device, system), arguments.slot,
                     arguments.bySerial ? SlotMatch::SerialNumber : SlotMatch::Place);
    if (!rule.error.empty()) {
        err << "velnor: error: " << PrintableText(rule.error) << "\n";
        return kExitUsage;
    }
    // Reached only with a complete rule: each failure above returns before anything is written to
    // `out`.
    out << rule.text;
    out.flush();
    return kExitUpdated;
}

}  // namespace

int RunPortsCommand(const PortsArguments& arguments, std::ostream& out, std::ostream& err) {
    if (!arguments.udevRulePort.empty()) {
        return PrintSlotRule(arguments, out, err);
    }
    CPortMap map;
    if (const ConfiguredPorts configured = ReadPortsGroup(err)) {
        map.SetConfigured(*configured);
    } else {
        // This choice also decides what is left out later: ListPorts and WritePortWords skip
        // missing devices only under the fixed table.
        map.UseFixedTable();
    }
    if (arguments.names) {
        // The system console is never a port: it is not offered either.
        const SystemView& system = SystemView::Real();
        WritePortWords(
            map,
            [&system](const std::string& path) {
                return DeviceExistsOnDisk(path) && !IsSystemConsole(path, system);
            },
            out);
        out.flush();
        return kExitUpdated;
    }
    const PortsListing listing = ListPorts(map, SystemView::Real(), arguments.all);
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
