#include "update/session/PortConnection.h"

#include <cerrno>
#include <string>

#include "update/session/SessionOptions.h"

using namespace session;

namespace {

constexpr std::int32_t kLowestPort = 1;
constexpr std::int32_t kHighestPort = 255;

}  // namespace

bool CPortConnection::Open() {
    const std::int32_t port = engine_.PortNumber();
    if (port < kLowestPort || port > kHighestPort || line_.IsOpen()) {
        return false;
    }
    const bool opened = line_.Open(port);
    engine_.ReportCommFailure(line_.ConfigurationFailure());
    if (opened) {
        // What the engine must know of the line before it decides a board's speed.
        engine_.OnConnected({line_.SpeedChangeRefusal(CUpdateEngine::kFastBaudRate),
                             line_.SpeedFailureStopsTransfer()});
    }
    return opened;
}

void CPortConnection::Disconnect() {
    line_.Close();
    engine_.OnBreakConnection();
}

void CPortConnection::Connect() {
    if (Open()) {
        boxes_.Emit(Connected{engine_.PortNumber(), line_.LastOpen().device});
    } else if (line_.LastOpen().remoteFault == RemoteFault::Stopped) {
        // The session stops: its end is the only news, and an update never started.
    } else if (options_.reopenVanishedDevice && options_.awaitAbsentDevice &&
               DeviceAbsent(line_.LastOpen())) {
        AwaitDevice();
    } else {
        boxes_.Emit(ConnectFailed{engine_.PortNumber(), line_.LastOpen()});
    }
}

bool CPortConnection::DeviceAbsent(const SerialOpenResult& open) const {
    // Only a device that is not there is waited for at start: one that is there but refused
    // (permissions, another program) is the operator's to fix, and ConnectFailed says how.
    switch (open.openError) {
        case ENOENT:
        case ENODEV:
        case ENXIO:
            return true;
        default:
            return false;
    }
}

void CPortConnection::OnDeviceLost(std::int32_t port) {
    line_.Close();
    engine_.OnDeviceLost(port);
    boxes_.Emit(Disconnected{port, true});
    // Probing has nothing to lose: the receiver is being switched off and on.
    if (milestones_.UpdateRunning() && !(milestones_.Probing() && options_.reopenVanishedDevice)) {
        milestones_.EndUpdate(milestones_.Finished(UpdateOutcome::DeviceLost));
    }
    departure_.DeviceVanished();
    if (options_.reopenVanishedDevice) {
        AwaitDevice();
    }
}

void CPortConnection::AwaitDevice() {
    reopenDue_ = Clock::now() + kReopenPeriod;
    boxes_.Emit(DeviceAwaited{engine_.PortNumber(), line_.LastOpen().device});
}

void CPortConnection::TryReopenWhenDue() {
    if (reopenDue_ && Clock::now() >= *reopenDue_) {
        TryReopen();
    }
}

void CPortConnection::TryReopen() {
    reopenDue_.reset();
    if (engine_.IsConnected()) {
        return;
    }
    if (!Open()) {
        // Whatever stands in the way now (the device not back yet, or a USB device that udev
        // has not yet given its group), it is looked at again; only a stop or the update's own
        // wait ends the waiting.
        reopenDue_ = Clock::now() + kReopenPeriod;
        return;
    }
    boxes_.Emit(Connected{engine_.PortNumber(), line_.LastOpen().device, true});
}
