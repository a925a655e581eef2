/*
 * Writes and recognises the log lines that carry a `kind`. The tool's version and commit are built
 * as a JSON object first and then nested in the note unquoted; recognition needs only a string
 * `kind`, not a known one.
 */
#include "station/StationLogNote.h"

#include <optional>

#include "portrun/JsonWriter.h"
#include "station/RecordFields.h"

std::string FormatHookFailureNote(const StationRecord& base, const std::string& time,
                                  const std::string& failures) {
    CJsonObject tool;
    tool.Add("version", base.toolVersion);
    // An empty commit becomes null, so the key is present either way.
    if (base.toolCommit.empty()) {
        tool.AddNull("commit");
    } else {
        tool.Add("commit", base.toolCommit);
    }
    CJsonObject object;
    object.Add("schema", kStationRecordSchema)
        .Add("kind", kHookFailureKind)
        .Add("time", time)
        .Add("host", base.host)
        .AddRaw("tool", tool.Text())
        .Add("port", base.port)
        .Add("stable_port", StablePortName(base.device))
        .Add("hook_failure", failures);
    return object.Text();
}

bool IsStationLogNote(std::string_view line) {
    const std::optional<RecordFields> fields = ReadRecordFields(line);
    if (!fields) {
        return false;
    }
    const auto kind = fields->find("kind");
    return kind != fields->end() && kind->second.kind == RecordField::Kind::String;
}
