/*
 * Turns a station's StationPortStatus values into text: a port's live line, the plain line,
 * message or JSON object of an event, and the closing summary as tables or JSON. Each function
 * works from its arguments alone and keeps nothing between calls. ResultText words a receiver's
 * end for the live line, the failed event and the LAST column, and CountBoards adds up the ports'
 * tallies for both forms of the summary. Finished lines and messages for people pass through
 * PrintableText, while the JSON builders are handed the values as they stand.
 */
#include "cli/output/StationFormatting.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>

#include "cli/output/Formatting.h"
#include "cli/output/TerminalText.h"
#include "cli/output/TextTable.h"
#include "portrun/JsonWriter.h"

namespace {

std::string ReceiverText(const StationPortStatus& status) {
    return "receiver " + std::to_string(status.receiver);
}

// "completed 1903 H 9.4 s", "failed: ack-timeout 1903 H"
std::string ResultText(const PortRunStatus& update) {
    // The phase is tested first, so the reason is read only for a run that did not complete. An
    // interruption has its own word and shows no reason code.
    std::string text = update.phase == PortPhase::Completed ? std::string("completed")
                       : update.reason == FailureReason::Interrupted
                           ? std::string("interrupted")
                           : std::string("failed: ") + ReasonCode(update.reason);
    // A dash stands in for an empty board code, so the image keeps its place in the line.
    text += " " + (update.boardCode.empty() ? std::string("-") : update.boardCode) + " " +
            ImageName(update);
    if (update.phase == PortPhase::Completed) {
        text += " " + FormatDuration(update.seconds);
    }
    return text;
}

// The event line of `velnor update` for the same milestone, with the receiver's number.
std::string WithReceiver(const std::string& line, const StationPortStatus& status) {
    const std::string prefix = status.port + ": ";
    // rfind from position 0 matches only at the start, so a port name further on in the text is
    // left alone. For receiver 3, "COM1: x" becomes "COM1: receiver 3: x"; a line with another
    // beginning comes back unchanged.
    if (line.rfind(prefix, 0) != 0) {
        return line;
    }
    return prefix + ReceiverText(status) + ": " + line.substr(prefix.size());
}

using Row = TableRow;

// The totals of one board code over the ports, with the image shown beside them.
struct BoardCount {
    std::string image;
    std::uint64_t completed = 0;
    std::uint64_t failed = 0;
    std::uint64_t interrupted = 0;
};

// Adds the tallies under their board code: 2 completed on one port and 3 on another for the same
// code give 5. The map orders the rows by code, so the order does not depend on which port saw a
// board first.
std::map<std::string, BoardCount> CountBoards(const std::vector<StationPortStatus>& ports) {
    std::map<std::string, BoardCount> boards;
    for (const StationPortStatus& port : ports) {
        for (const auto& [board, tally] : port.boards) {
            BoardCount& count = boards[board];
            // The first port with a real image name settles it. An empty name or a dash is only a
            // placeholder that the next port's tally may replace.
            if (count.image.empty() || count.image == "-") {
                count.image = tally.image;
            }
            count.completed += tally.completed;
            count.failed += tally.failed;
            count.interrupted += tally.interrupted;
        }
    }
    return boards;
}

}  // namespace

std::string FormatStationLine(const StationPortStatus& status, std::size_t portWidth) {
    // The port is made printable before it is padded, so that the width is measured on the text
    // that will be shown.
    const std::string port = Padded(PrintableText(status.port), portWidth);
    std::string state = StationPhaseText(status.phase);
    const PortRunStatus& update = status.update;
    // This must be asked before the percentage branch: an update that awaits completion may have
    // an identity too, and would then show a percentage instead of what it waits for.
    if (status.phase == StationPhase::Updating && AwaitsCompletion(update)) {
        state +=
            " " + update.boardCode + " " + ImageName(update) + ": " + CompletionWaitText(update);
    } else if (status.phase == StationPhase::Updating && update.identity) {
        const std::uint32_t blocks = update.identity->blocks;
        // 100ULL makes the product at least 64 bits wide before the division, and no blocks gives
        // 0 instead of a division by zero. Block 21 of 50 gives 2100 / 50 = 42; fractions are
        // dropped, so 2 of 3 shows 66.
        const auto percent = blocks == 0 ? 0u : update.block * 100ULL / blocks;
        state +=
            " " + update.boardCode + " " + ImageName(update) + " " + std::to_string(percent) + "%";
        // Without an estimate the line ends at the percentage.
        if (const std::optional<double> left = SecondsLeft(update)) {
            state += " " + FormatDuration(*left) + " left";
        }
    } else if (status.phase == StationPhase::SwitchOff && status.last) {
        // These words replace the phase's text instead of adding to it. Any end but Completed
        // reads as failed here, an interruption included, in step with the failed count below.
        state = status.last->phase == PortPhase::Completed ? "done: switch it off"
                                                           : "failed: switch it off";
    }
    // The live line has one figure for both kinds of bad end: 2 failed and 1 interrupted show as
    // "failed 3". The summary keeps them apart.
    std::string line = port + "  " + state + "  completed " + std::to_string(status.completed) +
                       "  failed " + std::to_string(status.failed + status.interrupted);
    if (status.last) {
        line += "  last: " + ResultText(*status.last);
    }
    // The state and the last result may hold board codes, so the whole line is made printable, not
    // just the port.
    return PrintableText(line);
}

std::string FormatStationEventLine(StationEventKind kind, const StationPortStatus& status) {
    const std::string port = status.port + ": ";
    std::string line;
    // Every kind is named and there is no default, so a compiler that checks enum switches can
    // point out a kind added later.
    switch (kind) {
        case StationEventKind::Connecting:
            line = port + "connecting to " + status.device + " at 9600 baud";
            break;
        case StationEventKind::AwaitingDevice:
            line = port + "waiting for " + status.device + " to appear";
            break;
        case StationEventKind::Probing:
            line = port + "waiting for " + ReceiverText(status) + ": switch it on";
            break;
        case StationEventKind::Identified:
            // The milestone line begins with the port's name, and WithReceiver puts the receiver's
            // number after it. The unescaped port name is used for the match, so PrintableText
            // comes only at the end.
            line = WithReceiver(FormatMilestoneLine(PortEvent::Identified, status.update), status);
            break;
        case StationEventKind::Progress:
            line = WithReceiver(FormatMilestoneLine(PortEvent::Progress, status.update), status);
            break;
        case StationEventKind::Completed:
            line = WithReceiver(FormatMilestoneLine(PortEvent::Completed, status.update), status);
            break;
        case StationEventKind::Failed:
            // The short result is enough here, since FormatStationMessage gives the full wording.
            // An interrupted run gets this line too, though it has no message there.
            line =
                port + ReceiverText(status) + ": " + ResultText(status.update) + "; switch it off";
            break;
        case StationEventKind::ReceiverGone:
            line = port + ReceiverText(status) + " has gone; waiting for the next";
            break;
        case StationEventKind::Removed:
            line = port + "the device has gone; the port stops";
            break;
        case StationEventKind::OpenFailed:
        case StationEventKind::LogFailed:
        case StationEventKind::HookFailed:
            // The empty text tells the caller to write no line; FormatStationMessage words these
            // kinds.
            return {};
    }
    return PrintableText(line);
}

std::string FormatStationMessage(StationEventKind kind, const StationPortStatus& status,
                                 const std::string& logPath) {
    switch (kind) {
        case StationEventKind::Failed:
            // An interruption is no failure the operator must act on, so standard error stays
            // silent about it.
            if (status.update.reason == FailureReason::Interrupted) {
                return {};
            }
            return PrintableText(WithReceiver(FormatFailureMessage(status.update), status));
        case StationEventKind::OpenFailed:
            // openFailure is printed as a whole message, with no prefix or port name added here.
            return PrintableText(status.openFailure);
        // The only kind that uses logPath.
        case StationEventKind::LogFailed:
            return PrintableText("velnor: error: " + status.port + ": the record of " +
                                 ReceiverText(status) + " could not be written to " + logPath +
                                 ": " + status.logError +
                                 "; the port takes no more receivers. Make room on the disk or "
                                 "fix the file, then start the station again.");
        case StationEventKind::HookFailed:
            return PrintableText("velnor: warning: " + status.port + ": --on-result for " +
                                 status.hookFailure +
                                 "; the port goes on, and its next record notes the failure.");
        default:
            return {};
    }
}

std::string FormatStationEventJson(StationEventKind kind, const StationPortStatus& status,
                                   WallTime when) {
    // Each case must leave a complete object with at least one member here, because the receiver's
    // number is spliced into its text at the end.
    std::string json;
    switch (kind) {
        case StationEventKind::Connecting:
            json = FormatEventJson(PortEvent::Connecting, status.update, when);
            break;
        case StationEventKind::Probing: {
            CJsonObject object = EventObject(status.port, "probing", when);
            // The key is written with null instead of being left out, so a reader finds it in
            // every probing event.
            object.AddNull("wait_seconds");
            json = object.Text();
            break;
        }
        case StationEventKind::Identified:
            json = FormatEventJson(PortEvent::Identified, status.update, when);
            break;
        case StationEventKind::Progress:
            json = FormatEventJson(PortEvent::Progress, status.update, when);
            break;
        case StationEventKind::Completed:
            json = FormatEventJson(PortEvent::Completed, status.update, when);
            break;
        case StationEventKind::Failed:
            json = FormatEventJson(PortEvent::Failed, status.update, when);
            break;
        case StationEventKind::OpenFailed: {
            // A port that could not be opened is reported under the same event name as a failed
            // update. The reason "open-failed" tells them apart, and block and address are 0
            // because no update supplied them.
            CJsonObject object = EventObject(status.port, "failed", when);
            object.Add("reason", "open-failed")
                .Add("message", status.openFailure)
                .Add("block", 0)
                .Add("address", 0);
            json = object.Text();
            break;
        }
        // These kinds share one form, named by StationEventName. Three of them add a device or a
        // message; ReceiverGone and Removed carry only what EventObject writes.
        case StationEventKind::AwaitingDevice:
        case StationEventKind::ReceiverGone:
        case StationEventKind::LogFailed:
        case StationEventKind::HookFailed:
        case StationEventKind::Removed: {
            CJsonObject object = EventObject(status.port, StationEventName(kind), when);
            if (kind == StationEventKind::AwaitingDevice) {
                object.Add("device", status.device);
            } else if (kind == StationEventKind::LogFailed) {
                object.Add("message", status.logError);
            } else if (kind == StationEventKind::HookFailed) {
                object.Add("message", status.hookFailure);
            }
            json = object.Text();
            break;
        }
    }
    // Every event of a station names the receiver it belongs to (0 before the first).
    json.pop_back();
    return json + ",\"receiver\":" + std::to_string(status.receiver) + "}";
}

std::string FormatStationSummaryTable(const std::vector<StationPortStatus>& ports,
                                      std::size_t columns) {
    // The FormatTable call below names columns by their position in this header: 0 and 1 may be
    // shortened, and 2, 5, 1 and 6 may be dropped in that order. A column added or moved here
    // means changing those numbers and the row built in the loop.
    std::vector<Row> rows{
        {"PORT", "DEVICE", "RECEIVERS", "COMPLETED", "FAILED", "INTERRUPTED", "LAST"}};
    for (const StationPortStatus& port : ports) {
        std::string last = port.last ? ResultText(*port.last) : std::string("-");
        // A port that stopped for a reason of its own shows that in place of its last result. The
        // open failure is asked first and wins over a log error.
        if (!port.openFailure.empty()) {
            last = "cannot be opened";
        } else if (!port.logError.empty()) {
            last = "record not written";
        }
        // RECEIVERS is a sum, not a count kept apart: 5 completed, 1 failed and 1 interrupted show
        // 7.
        rows.push_back({PrintableText(port.port), PrintableText(port.device),
                        std::to_string(port.completed + port.failed + port.interrupted),
                        std::to_string(port.completed), std::to_string(port.failed),
                        std::to_string(port.interrupted), PrintableText(last)});
    }
    // The port and its device give way where the table would be wider than the terminal; then
    // the receivers (the sum of the counts), the interrupted, the device and the last result go
    // (the records hold each result). The port and its completed and failed counts always stay.
    std::string text = FormatTable(std::move(rows), columns, {0, 1}, {2, 5, 1, 6});
    const std::map<std::string, BoardCount> boards = CountBoards(ports);
    // Without boards there is no second table, not even its header.
    if (!boards.empty()) {
        std::vector<Row> boardRows{{"BOARD", "IMAGE", "COMPLETED", "FAILED", "INTERRUPTED"}};
        for (const auto& [board, count] : boards) {
            // An empty board code would leave a blank cell, so it shows as a dash. Its tallies
            // still form a group of their own in CountBoards.
            boardRows.push_back({PrintableText(board.empty() ? std::string("-") : board),
                                 count.image, std::to_string(count.completed),
                                 std::to_string(count.failed), std::to_string(count.interrupted)});
        }
        // The interrupted, then the image, go where the terminal is narrow.
        text += "\n" + FormatTable(std::move(boardRows), columns, {}, {4, 1});
    }
    return text;
}

namespace {

// The rows of the summary's `ports` and `boards`.
std::pair<std::string, std::string> SummaryArrays(const std::vector<StationPortStatus>& ports) {
    // Both arrays come back as finished JSON text, ports first and boards second, for the caller
    // to insert with AddRaw.
    CJsonArray portList;
    for (const StationPortStatus& port : ports) {
        CJsonObject object;
        // The counts are cast to a signed 64-bit integer for Add, and receivers is the same sum as
        // in the table.
        object.Add("port", port.port)
            .Add("device", port.device)
            .Add("receivers",
                 static_cast<std::int64_t>(port.completed + port.failed + port.interrupted))
            .Add("completed", static_cast<std::int64_t>(port.completed))
            .Add("failed", static_cast<std::int64_t>(port.failed))
            .Add("interrupted", static_cast<std::int64_t>(port.interrupted));
        // The key is present for every port, null where the port opened, so the rows all have the
        // same members.
        if (!port.openFailure.empty()) {
            object.Add("open_failure", port.openFailure);
        } else {
            object.AddNull("open_failure");
        }
        portList.Add(object);
    }
    CJsonArray boardList;
    for (const auto& [board, count] : CountBoards(ports)) {
        CJsonObject object;
        // The code is written as it is, so an empty one stays empty here where the table shows a
        // dash.
        object.Add("board", board)
            .Add("image", count.image)
            .Add("completed", static_cast<std::int64_t>(count.completed))
            .Add("failed", static_cast<std::int64_t>(count.failed))
            .Add("interrupted", static_cast<std::int64_t>(count.interrupted));
        boardList.Add(object);
    }
    return {portList.Text(), boardList.Text()};
}

}  // namespace

std::string FormatStationSummaryJson(const std::vector<StationPortStatus>& ports, int exitStatus,
                                     WallTime when,
                                     const std::vector<StationPortStatus>& sinceLogBegan) {
    const auto [portList, boardList] = SummaryArrays(ports);
    CJsonObject summary = SummaryEvent(exitStatus, when);
    summary.AddRaw("ports", portList).AddRaw("boards", boardList);
    // An empty vector means there is nothing from before this run, which null says more plainly
    // than two empty arrays would.
    if (sinceLogBegan.empty()) {
        summary.AddNull("since_log_began");
    } else {
        // The earlier counts go through the same function, so this object has the same layout as
        // the summary's own arrays.
        const auto [logPorts, logBoards] = SummaryArrays(sinceLogBegan);
        CJsonObject since;
        since.AddRaw("ports", logPorts).AddRaw("boards", logBoards);
        summary.AddRaw("since_log_began", since.Text());
    }
    return summary.Text();
}
