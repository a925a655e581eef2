/*
 * Turns port statuses into JSON text: one object per event, and one summary holding an array with
 * an object per port. Both start from a shared set of opening fields and then append their own. An
 * event carries only the fields that suit it, while each port in the summary has the same keys,
 * with null where a value is not known.
 */
#include "cli/output/JsonLines.h"

#include <chrono>

#include "cli/output/Formatting.h"
#include "portrun/ImageHashes.h"
#include "portrun/JsonWriter.h"

CJsonObject EventObject(const std::string& port, const char* event, WallTime when) {
    CJsonObject object;
    object.Add("schema", kJsonSchemaVersion)
        .Add("port", port)
        .Add("event", event)
        .Add("time", UtcTimestamp(when));
    return object;
}

std::string FormatEventJson(PortEvent event, const PortRunStatus& status, WallTime when) {
    CJsonObject object = EventObject(status.port, PortEventName(event), when);
    // There is no default: an event not named here would go out with its opening fields alone.
    switch (event) {
        case PortEvent::Connecting:
            object.Add("device", status.device).Add("baud", 9600);
            break;
        case PortEvent::Probing:
            // The wait is turned into fractional seconds first: 1500 ms becomes 1.5.
            object.AddFixed("wait_seconds", std::chrono::duration<double>(status.waited).count(),
                            3);
            break;
        case PortEvent::Identified: {
            // An Identified event must come with an identity, which is read here without a test;
            // Progress and Completed can do without one.
            const UpdateIdentity& id = *status.identity;
            object.Add("board", id.boardCode).Add("normalised", id.normalised);
            AddImageFields(object, status);
            break;
        }
        case PortEvent::Progress:
            object.Add("block", status.block)
                .Add("blocks", status.identity ? status.identity->blocks : 0u)
                .Add("address", status.address)
                .AddFixed("bytes_per_second", BytesPerSecond(status), 0);
            break;
        case PortEvent::Completed:
            object.AddFixed("seconds", status.seconds, 3)
                .Add("blocks", status.identity ? status.identity->blocks : 0u);
            // Here the hash is left out when there is no identity, where the summary writes null.
            // It is added raw because it is already JSON text.
            if (status.identity) {
                object.AddRaw("sha256", ImageSha256Json(status.imageDigests));
            }
            AddImageSignature(object, status.imageSignature);
            break;
        case PortEvent::Failed:
            object.Add("reason", ReasonCode(status.reason))
                .Add("message", FormatFailureMessage(status))
                .Add("block", status.block)
                .Add("address", status.address);
            break;
    }
    return object.Text();
}

std::string FormatSummaryJson(const std::vector<PortRunStatus>& ports, int exitStatus,
                              WallTime when) {
    CJsonArray list;
    for (const PortRunStatus& status : ports) {
        CJsonObject port;
        port.Add("port", status.port).Add("device", status.device);
        // The board is tested apart from the identity: a port can have reported a board code and
        // still have null for image, blocks and hash.
        if (status.boardCode.empty()) {
            port.AddNull("board");
        } else {
            port.Add("board", status.boardCode);
        }
        if (status.identity) {
            port.Add("image", ImageName(status))
                .Add("blocks", status.identity->blocks)
                .AddRaw("sha256", ImageSha256Json(status.imageDigests));
        } else {
            port.AddNull("image").AddNull("blocks").AddNull("sha256");
        }
        // Any phase other than Completed and Failed is "running". An interrupted port is a failed
        // one with its own reason, so "interrupted" also comes with a reason and a message.
        const bool failed = status.phase == PortPhase::Failed;
        const char* result = status.phase == PortPhase::Completed          ? "completed"
                             : !failed                                     ? "running"
                             : status.reason == FailureReason::Interrupted ? "interrupted"
                                                                           : "failed";
        port.Add("blocks_sent", status.block)
            .AddFixed("seconds", status.seconds, 3)
            .Add("result", result);
        if (failed) {
            port.Add("reason", ReasonCode(status.reason))
                .Add("message", FormatFailureMessage(status));
        } else {
            port.AddNull("reason").AddNull("message");
        }
        list.Add(port);
    }
    return SummaryEvent(exitStatus, when).AddRaw("ports", list.Text()).Text();
}

CJsonObject SummaryEvent(int exitStatus, WallTime when) {
    CJsonObject summary;
    summary.Add("schema", kJsonSchemaVersion)
        .AddNull("port")
        .Add("event", "summary")
        .Add("time", UtcTimestamp(when))
        .Add("exit_status", exitStatus);
    return summary;
}
