#include "station/StationRecord.h"

#include "portrun/RunWords.h"
#include "portrun/ImageHashes.h"
#include "portrun/JsonWriter.h"
#include "serial/DeviceLinks.h"
#include "serial/SysfsTtyInfo.h"

namespace {

constexpr char kByIdFolder[] = "/dev/serial/by-id/";
constexpr char kSysfsRoot[] = "/sys";

void AddTextOrNull(CJsonObject& object, std::string_view key, const std::string& text) {
    if (text.empty()) {
        object.AddNull(key);
    } else {
        object.Add(key, text);
    }
}

}  // namespace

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
    AddTextOrNull(device, "usb_serial", record.device.usbSerial);

    CJsonObject object;
    object.Add("schema", kStationRecordSchema)
        .Add("time", record.time)
        .Add("host", record.host)
        .Add("port", record.port)
        .Add("receiver", static_cast<std::int64_t>(record.receiver))
        .AddRaw("device", device.Text());
    AddTextOrNull(object, "board", update.boardCode);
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
    if (update.phase == PortPhase::Completed) {
        object.AddNull("reason").AddNull("message");
    } else {
        object.Add("reason", ReasonCode(update.reason))
            .Add("message", FormatFailureMessage(update));
    }
    return object.Text();
}

StationDeviceIdentity IdentifyDevice(const std::string& address) {
    StationDeviceIdentity identity;
    identity.address = address;
    const SystemView& system = SystemView::Real();
    const std::string device = ResolveDevicePath(address, system);
    if (address.rfind(kByIdFolder, 0) == 0) {
        identity.byId = address;
    } else if (const std::vector<std::string> names = ByIdNames(device, system); !names.empty()) {
        identity.byId = names.front();
    }
    const std::size_t slash = device.rfind('/');
    const TtySysfsInfo info = ReadTtySysfsInfo(
        kSysfsRoot, slash == std::string::npos ? device : device.substr(slash + 1));
    if (info.usb) {
        identity.usbSerial = info.usb->serialNumber;
    }
    return identity;
}
