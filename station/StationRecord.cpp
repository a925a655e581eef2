/*
 * Turns an ended update into one JSON object and finds out which device it was made on.
 * IdentifyDevice gathers the address, the stable links and the USB serial number;
 * FormatStationRecord puts them together with the tool, the tags, the receiver's words and the
 * update's result. A value that is not known is written as null and its key kept, so that readers
 * find the same keys whatever the outcome. Text that came from the receiver or from a tag's value
 * goes through RecordBytes first.
 */
#include "station/StationRecord.h"

#include <cstdio>

#include "portrun/ImageHashes.h"
#include "portrun/JsonWriter.h"
#include "portrun/RunWords.h"
#include "serial/DeviceLinks.h"
#include "serial/ports/SysfsTtyInfo.h"

namespace {

constexpr char kByIdFolder[] = "/dev/serial/by-id/";
constexpr char kByPathFolder[] = "/dev/serial/by-path/";

void AddTextOrNull(CJsonObject& object, std::string_view key, const std::string& text) {
    if (text.empty()) {
        object.AddNull(key);
    } else {
        object.Add(key, text);
    }
}

// The test is on the raw bytes: a receiver that sent nothing gives null, while a single unreadable
// byte gives its escape.
void AddBytesOrNull(CJsonObject& object, std::string_view key, const std::string& bytes) {
    if (bytes.empty()) {
        object.AddNull(key);
    } else {
        object.Add(key, RecordBytes(bytes));
    }
}

std::string TagsJson(const std::vector<StationTag>& tags) {
    CJsonObject object;
    for (const auto& [key, value] : tags) {
        object.Add(key, RecordBytes(value));
    }
    return object.Text();
}

// The first link of `names`, or `address` itself when it lies in `folder`.
std::string LinkName(const std::string& address, const char* folder,
                     const std::vector<std::string>& names) {
    // An address that is already a link in the folder is kept as given, even if the device has
    // other links there.
    if (address.rfind(folder, 0) == 0) {
        return address;
    }
    return names.empty() ? std::string() : names.front();
}

}  // namespace

// Gives valid UTF-8 from which the bytes can be told again. Valid sequences pass unchanged; other
// bytes become \xNN, so FF turns into "\xFF".
std::string RecordBytes(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        const std::size_t length = byte >= 0x80 ? Utf8SequenceLength(bytes, i) : 1;
        // The backslash is escaped too, as \x5C; otherwise a received backslash followed by "xFF"
        // would read the same as the byte FF. Four characters and the closing zero fit the buffer.
        if (length == 0 || byte == '\\') {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            text += escaped;
            ++i;
            continue;
        }
        text.append(bytes.substr(i, length));
        i += length;
    }
    return text;
}

// The phase decides first; the reason is looked at only for an update that did not complete.
const char* StationResult(const PortRunStatus& update) {
    if (update.phase == PortPhase::Completed) {
        return "completed";
    }
    return update.reason == FailureReason::Interrupted ? "interrupted" : "failed";
}

std::string FormatStationRecord(const StationRecord& record) {
    const PortRunStatus& update = record.update;
    CJsonObject device;
    device.Add("address", record.device.address);
    AddTextOrNull(device, "by_id", record.device.byId);
    AddTextOrNull(device, "by_path", record.device.byPath);
    AddTextOrNull(device, "usb_serial", record.device.usbSerial);

    CJsonObject tool;
    tool.Add("version", record.toolVersion);
    AddTextOrNull(tool, "commit", record.toolCommit);

    CJsonObject object;
    object.Add("schema", kStationRecordSchema)
        .Add("time", record.time)
        .Add("host", record.host)
        .AddRaw("tool", tool.Text())
        .Add("port", record.port)
        .Add("stable_port", StablePortName(record.device))
        .Add("receiver", static_cast<std::int64_t>(record.receiver))
        .AddRaw("device", device.Text())
        .AddRaw("tags", TagsJson(record.tags));
    AddTextOrNull(object, "board", update.boardCode);
    AddBytesOrNull(object, "reply", record.words.reply);
    AddBytesOrNull(object, "banner", record.words.banner);
    // No identity means no image was chosen, so what describes the image is null as a group.
    if (update.identity) {
        const UpdateIdentity& id = *update.identity;
        object.Add("normalised", id.normalised)
            .Add("image", ImageName(update))
            .AddRaw("sha256", ImageSha256Json(update.imageDigests))
            .Add("blocks", id.blocks)
            .Add("bytes", id.bytes);
        AddImageSignature(object, update.imageSignature);
    } else {
        object.AddNull("normalised")
            .AddNull("image")
            .AddNull("sha256")
            .AddNull("blocks")
            .AddNull("bytes")
            .AddNull("key_id")
            .AddNull("release");
    }
    object.Add("blocks_sent", update.block)
        .AddFixed("seconds", record.seconds, 3)
        .Add("result", StationResult(update));
    // A completed update has no reason to give; both keys stay, as null.
    if (update.phase == PortPhase::Completed) {
        object.AddNull("reason").AddNull("message");
    } else {
        object.Add("reason", ReasonCode(update.reason))
            .Add("message", FormatFailureMessage(update));
    }
    AddTextOrNull(object, "hook_failure", record.hookFailure);
    return object.Text();
}

// Prefers the by-path link, then the by-id link, then the address. The result refers into `device`
// and is valid only as long as that is.
const std::string& StablePortName(const StationDeviceIdentity& device) {
    if (!device.byPath.empty()) {
        return device.byPath;
    }
    return device.byId.empty() ? device.address : device.byId;
}

StationDeviceIdentity IdentifyDevice(const std::string& address, const SystemView& system) {
    StationDeviceIdentity identity;
    identity.address = address;
    // Links are looked up for the resolved device, while LinkName still gets the address as
    // written, so a link the user chose is kept.
    const std::string device = ResolveDevicePath(address, system);
    identity.byId = LinkName(address, kByIdFolder, ByIdNames(device, system));
    identity.byPath = LinkName(address, kByPathFolder, ByPathNames(device, system));
    // Sysfs is asked by the bare name: /dev/ttyUSB0 becomes ttyUSB0, and a path without a slash is
    // used whole.
    const std::size_t slash = device.rfind('/');
    const TtySysfsInfo info = ReadTtySysfsInfo(
        system.sysfsRoot, slash == std::string::npos ? device : device.substr(slash + 1));
    // A port that is not on USB leaves the serial number empty, which the record shows as null.
    if (info.usb) {
        identity.usbSerial = info.usb->serialNumber;
    }
    return identity;
}
