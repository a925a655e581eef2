/*
 * Words the notices of a station that belong to no event of a port. The functions only build text
 * and leave the writing to their caller. Paths are made printable, and counts choose between
 * singular and plural.
 */
#include "cli/output/StationMessages.h"

#include "cli/output/TerminalText.h"
#include "portrun/RunWords.h"

std::vector<std::string> HistoryMessages(const StationHistory& history, const std::string& path) {
    const std::string log = PrintableText(path);
    // An error makes this the only line: with nothing read there are no counts to report on.
    if (!history.error.empty()) {
        return {"velnor: warning: the log " + log + " could not be read (" + history.error +
                "); the counts start from zero"};
    }
    std::vector<std::string> lines;
    // From here the checks are independent, so one log can give up to three lines, in this order.
    // A log that trips none of them gives an empty list.
    if (history.cutShort) {
        lines.push_back("velnor: warning: the log " + log + " is larger than " +
                        std::to_string(kHistoryBytes / (1024 * 1024)) +
                        " MiB: the counts go on from its last " +
                        std::to_string(kHistoryBytes / (1024 * 1024)) + " MiB only");
    }
    if (history.unreadable > 0) {
        lines.push_back("velnor: warning: " + std::to_string(history.unreadable) +
                        (history.unreadable == 1 ? " line" : " lines") + " of the log " + log +
                        " could not be read (damaged, or written by a newer velnor) and " +
                        (history.unreadable == 1 ? "is" : "are") + " not counted");
    }
    if (history.records > 0) {
        lines.push_back("velnor: the log holds " + std::to_string(history.records) +
                        (history.records == 1 ? " record" : " records") +
                        "; the counts and receiver numbers go on from them");
    }
    return lines;
}

std::string LeftOutMessage(const std::string& path) {
    return "velnor: warning: " + PrintableText(path) + " is left out: every COM number is in use";
}

std::string MetricsMessage(const std::string& host, std::uint16_t port) {
    return "velnor: metrics at http://" + host + ":" + std::to_string(port) + "/metrics";
}

// The bound becomes seconds as a double, so 1500 ms reaches FormatDuration as 1.5 and not as 1.
// One run due reads "1 --on-result run to end" and "stops it"; three read "runs" and "stops them".
std::string HookRunsDueMessage(std::size_t due, std::chrono::milliseconds bound) {
    // A program that takes its time must not leave the operator at a silent terminal.
    return "velnor: waiting up to " + FormatDuration(std::chrono::duration<double>(bound).count()) +
           " for " + std::to_string(due) + " --on-result " + (due == 1 ? "run" : "runs") +
           " to end; Ctrl+C again stops " + (due == 1 ? "it" : "them") + " at once";
}
