/*
 * Reports what probing found on each port, as text or as one JSON object per line. PrintIdentified
 * goes through the ports in the order given and picks the form; both forms ask Answered first,
 * then whether the board has an image in the catalogue. Answered also guards the identity, which
 * is read without a further check once it returns true. WouldRefuse serves both forms, so they
 * give the same reason code.
 */
#include "cli/output/IdentifyFormatting.h"

#include "cli/output/Formatting.h"
#include "cli/output/JsonLines.h"
#include "cli/output/TerminalText.h"
#include "portrun/ImageHashes.h"
#include "portrun/JsonWriter.h"

namespace {

// Text off the line in double quotes, every byte outside printable ASCII escaped.
std::string Quoted(const std::string& text) {
    return "\"" + PrintableText(text) + "\"";
}

// Why velnor update would end before its first block, as its reason code; nothing when it would
// go ahead.
std::optional<FailureReason> WouldRefuse(const UpdateIdentity& id) {
    // Empty means that nothing known stands in the way of an update, so it must be tested before
    // it is dereferenced.
    if (!id.wouldEnd) {
        return std::nullopt;
    }
    return FailureReasonOf(*id.wouldEnd);
}

}  // namespace

bool Answered(const PortRunStatus& status) {
    // Both halves are needed: the phase says that the probe ended well, and the identity is what
    // the callers go on to dereference.
    return status.phase == PortPhase::Completed && status.identity.has_value();
}

std::string FormatIdentifyText(const PortRunStatus& status) {
    // A port named by its device path needs no second mention of it.
    const std::string port =
        PrintableText(status.port) + (status.device.empty() || status.device == status.port
                                          ? std::string()
                                          : " (" + PrintableText(status.device) + ")");
    if (!Answered(status)) {
        // Ends here, because everything below reads the identity.
        return port + ": no board identified (" + ReasonCode(status.reason) + ")\n";
    }
    const UpdateIdentity& id = *status.identity;
    std::string text = port + ": board " + PrintableText(id.boardCode);
    if (id.normalised) {
        text += " (reported as " + PrintableText(id.reportedCode) + ")";
    }
    text += "\n";
    // Image 0 marks a board the catalogue does not list. It has no model, speed or hashes to show,
    // but its reply and banner are still printed below.
    if (id.image == 0) {
        text += "  not in the catalogue: velnor update would refuse it (unknown-board)\n";
    } else {
        text += "  model " + (id.label.empty() ? std::string("-") : PrintableText(id.label)) +
                ", image " + ImageName(status) + " at " + std::to_string(id.baudRate) + " baud, " +
                std::to_string(id.blocks) + " blocks, " + std::to_string(id.bytes) + " bytes\n";
        for (const std::string& line : ImageSha256Lines(status.imageDigests)) {
            text += "  " + line + "\n";
        }
        if (const auto refusal = WouldRefuse(id)) {
            text += std::string("  velnor update would refuse it before any block (") +
                    ReasonCode(*refusal) +
                    (*refusal == FailureReason::SpeedFixed
                         ? "): this port cannot be switched to " + std::to_string(id.baudRate) +
                               " baud\n"
                         : std::string("): the two-part images are missing from the program\n"));
        }
    }
    text += "  reply " + Quoted(id.reply) + "\n";
    text += "  banner " + (id.banner.empty() ? std::string("-") : Quoted(id.banner)) + "\n";
    return text;
}

std::string FormatIdentifyJson(const PortRunStatus& status) {
    CJsonObject object;
    // Unlike the text form, the values go in without PrintableText; escaping them for JSON is left
    // to CJsonObject.
    object.Add("schema", kJsonSchemaVersion)
        .Add("port", status.port)
        .Add("device", status.device)
        .Add("answered", Answered(status));
    // An unanswered port's object stops after the reason and message and has no board keys, so a
    // reader must look at "answered" first.
    if (!Answered(status)) {
        object.Add("reason", ReasonCode(status.reason))
            .Add("message", FormatFailureMessage(status));
        return object.Text();
    }
    const UpdateIdentity& id = *status.identity;
    object.Add("board", id.boardCode)
        .Add("reported_board", id.reportedCode)
        .Add("normalised", id.normalised)
        .Add("known", id.image != 0);
    if (id.image != 0) {
        AddImageFields(object, status);
        if (const auto refusal = WouldRefuse(id)) {
            object.Add("would_refuse", ReasonCode(*refusal));
        } else {
            object.AddNull("would_refuse");
        }
    } else {
        // An unknown board still carries these keys, as null, so a reader can look them up without
        // testing "known".
        object.AddNull("label").AddNull("image").AddNull("baud").AddNull("blocks");
        object.AddNull("bytes").AddNull("sha256").AddNull("would_refuse");
    }
    object.Add("reply", id.reply);
    // An empty banner becomes null here and "-" in the text form.
    if (id.banner.empty()) {
        object.AddNull("banner");
    } else {
        object.Add("banner", id.banner);
    }
    return object.Text();
}

std::string ProbingNotice(std::size_t ports, std::chrono::milliseconds wait) {
    // One port gives "1 port" and "the receiver", two give "2 ports" and "the receivers". The wait
    // is converted to a floating-point number of seconds, so 1500 ms is passed on as 1.5 and loses
    // nothing.
    return "velnor: probing " + std::to_string(ports) + (ports == 1 ? " port" : " ports") +
           " for up to " + FormatDuration(std::chrono::duration<double>(wait).count()) +
           ": switch the receiver" + (ports == 1 ? "" : "s") +
           " off and on now (nothing but the probe is sent)\n";
}

void PrintIdentified(const std::vector<PortRunStatus>& ports, bool json, bool interrupted,
                     std::ostream& out, std::ostream& err) {
    for (const PortRunStatus& status : ports) {
        // JSON mode writes nothing to err for a silent port, since its object already holds the
        // failure message.
        if (json) {
            out << FormatIdentifyJson(status) << "\n";
            continue;
        }
        out << FormatIdentifyText(status);
        if (!Answered(status)) {
            // The result stays on out while the explanation goes to err, so redirecting one leaves
            // the other readable.
            err << "velnor: " << FormatFailureMessage(status) << "\n";
        }
    }
    // Comes after all the ports and in both forms, so results gathered before the interruption are
    // still printed.
    if (interrupted) {
        err << "velnor: interrupted\n";
    }
}
