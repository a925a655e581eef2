/*
 * Builds the lines and the table that tell a user how port updates are going. The progress line is
 * chosen by the port's phase and the milestone line by the event; both draw on BlocksOf and
 * Percent, so they agree on the figures. Port and device names pass through PrintableText before
 * they enter a line. Nothing is printed or kept between calls: each function returns a string made
 * from the status it is given.
 */
#include "cli/output/Formatting.h"

#include <algorithm>
#include <cstdio>

#include "cli/output/TerminalText.h"
#include "cli/output/TextTable.h"
#include "serial/EnumWords.h"

namespace {

std::string OneDecimal(double value) {
    char buffer[64];
    // Output longer than the buffer is cut and still terminated, so an enormous value cannot
    // overrun it. 12.34 gives "12.3".
    std::snprintf(buffer, sizeof buffer, "%.1f", value);
    return buffer;
}

std::string BlocksOf(const PortRunStatus& status) {
    // A port has no identity until its board is identified, so there is no block count to show
    // yet.
    if (!status.identity) {
        return "-";
    }
    return std::to_string(status.block) + "/" + std::to_string(status.identity->blocks);
}

int Percent(const PortRunStatus& status) {
    // Guards the division below against a missing identity and against zero blocks.
    if (!status.identity || status.identity->blocks == 0) {
        return 0;
    }
    // The ULL factor makes the product 64 bits wide, so it cannot wrap at 32. The division rounds
    // down: 260 of 615 blocks is 26000 / 615, shown as 42. The cap holds the result at 100 if the
    // block number passes the total.
    return static_cast<int>(
        std::min<std::uint64_t>(100, 100ULL * status.block / status.identity->blocks));
}

std::string ResultOf(const PortRunStatus& status) {
    switch (status.phase) {
        case PortPhase::Completed:
            return "completed";
        case PortPhase::Failed:
            // An interruption is a failure by phase but gets its own word, without the "failed: "
            // prefix and code.
            return status.reason == FailureReason::Interrupted
                       ? "interrupted"
                       : std::string("failed: ") + ReasonCode(status.reason);
        default:
            return "running";
    }
}

// In PortEvent's order.
constexpr const char* kPortEventNames[] = {"connecting", "probing",   "identified",
                                           "progress",   "completed", "failed"};
// Fails the build if the names and the events up to Failed differ in number; it cannot notice two
// names in the wrong order.
static_assert(std::size(kPortEventNames) == WordCount(PortEvent::Failed));

}  // namespace

const char* PortEventName(PortEvent event) {
    return WordFor(event, kPortEventNames);
}

std::string FormatProgressLine(const PortRunStatus& status, std::size_t portWidth) {
    std::string line = Padded(PrintableText(status.port), portWidth) + "  ";
    switch (status.phase) {
        case PortPhase::Connecting:
            return line + "connecting to " + PrintableText(status.device);
        case PortPhase::Probing:
            return line + "waiting for the boot loader: switch the receiver off and on";
        // The remaining phases share the layout below. A port that failed before its board was
        // identified goes through it too, showing 0% and "-" for the blocks.
        case PortPhase::Completed:
        case PortPhase::Failed:
        case PortPhase::Transferring:
            break;
    }
    line += Padded(BoardText(status), 5) + " " + Padded(ImageName(status), 4) + " ";
    // Tested before the percentage, since after the last block the figures would stand still while
    // the receiver finishes.
    if (AwaitsCompletion(status)) {
        return line + CompletionWaitText(status);
    }
    char percent[8];
    // Percent stays within 0 to 100, so the text is four characters and fits. The fixed width
    // keeps the columns still as the number grows from "  7%" to "100%".
    std::snprintf(percent, sizeof percent, "%3d%%", Percent(status));
    line += percent;
    line += "  " + BlocksOf(status);
    if (status.phase == PortPhase::Transferring) {
        line += "  " + FormatRate(BytesPerSecond(status));
        // Without an estimate the line reads "- left".
        const std::optional<double> left = SecondsLeft(status);
        line += "  " + (left ? FormatDuration(*left) : std::string("-")) + " left";
    } else {
        line += "  " + ResultOf(status) + " in " + FormatDuration(status.seconds);
    }
    return line;
}

std::string FormatMilestoneLine(PortEvent event, const PortRunStatus& status) {
    const std::string port = PrintableText(status.port) + ": ";
    switch (event) {
        case PortEvent::Connecting:
            return port + "connecting to " + PrintableText(status.device) + " at 9600 baud";
        case PortEvent::Probing:
            return port + "switch the receiver off and on now; waiting up to " +
                   WaitText(status.waited) + " for its boot loader";
        case PortEvent::Identified: {
            // Requires the identity to be set: an Identified event sent without one would read an
            // empty optional.
            const UpdateIdentity& id = *status.identity;
            return port + "identified board " + BoardText(status) +
                   (id.normalised ? " (normalised)" : "") + " (" + id.label + "), image " +
                   ImageName(status) + " at " + std::to_string(id.baudRate) + " baud, " +
                   std::to_string(id.blocks) + " blocks";
        }
        case PortEvent::Progress:
            // The branch reads the identity unchecked, so it relies on AwaitsCompletion being true
            // only for an identified port.
            if (AwaitsCompletion(status)) {
                return port + "all " + std::to_string(status.identity->blocks) + " blocks sent; " +
                       CompletionWaitText(status);
            }
            return port + std::to_string(Percent(status)) + "% (" + BlocksOf(status) + " blocks, " +
                   FormatRate(BytesPerSecond(status)) + ")";
        case PortEvent::Completed:
            return port + "completed in " + FormatDuration(status.seconds) +
                   "; switch the receiver off";
        case PortEvent::Failed:
            return FormatFailureMessage(status);
    }
    // Each event above returns, so this is reached only by a value outside the enumeration.
    return port;
}

std::string FormatSummaryTable(const std::vector<PortRunStatus>& ports, std::size_t columns) {
    // The index lists in the FormatTable call below count these columns from 0, PORT, to 6,
    // RESULT. Adding or moving a column means changing those lists too.
    std::vector<TableRow> rows{{"PORT", "DEVICE", "BOARD", "IMAGE", "BLOCKS", "SECONDS", "RESULT"}};
    for (const PortRunStatus& status : ports) {
        rows.push_back({PrintableText(status.port), PrintableText(status.device), BoardText(status),
                        ImageName(status), BlocksOf(status), OneDecimal(status.seconds),
                        ResultOf(status)});
    }
    // The port and its device give way where the table would be wider than the terminal; then
    // the columns that matter least go: the seconds, the blocks, the image, the device, the
    // board. The port and its result always stay.
    return FormatTable(std::move(rows), columns, {0, 1}, {5, 4, 3, 1, 2});
}

std::string InterruptedLine(const std::vector<PortRunStatus>& ports) {
    std::string interrupted;
    for (const PortRunStatus& status : ports) {
        // Chosen by reason alone. Two such ports give "ports interrupted: COM1, COM3"; with none,
        // the line says that no update was in progress.
        if (status.reason == FailureReason::Interrupted) {
            interrupted += (interrupted.empty() ? "" : ", ") + PrintableText(status.port);
        }
    }
    return "velnor: interrupted; " + (interrupted.empty() ? std::string("no update was in progress")
                                                          : "ports interrupted: " + interrupted);
}
