#include "update/session/PortConnection.h"

#include <cerrno>
#include <string>

#include "update/session/SessionOptions.h"

using namespace session;

void CPortConnection::Connect() {
    frame_.ConnectPort();
    if (frame_.IsConnected()) {
        boxes_.Emit(Connected{frame_.PortNumber(), frame_.LastOpen().device});
    } else if (options_.reopenVanishedDevice && options_.awaitAbsentDevice &&
               DeviceAbsent(frame_.LastOpen())) {
        AwaitDevice();
    } else {
        boxes_.Emit(ConnectFailed{frame_.PortNumber(), frame_.LastOpen()});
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
    frame_.OnDeviceLost(port);
    screen_.FlushHeldDelete();
    boxes_.Emit(Disconnected{port, true});
    // Probing has nothing to lose: the receiver is being switched off and on.
    if (milestones_.UpdateRunning() && !(milestones_.Probing() && options_.reopenVanishedDevice)) {
        milestones_.EndUpdate(milestones_.Finished(UpdateResult::DeviceLost));
    }
    departure_.DeviceVanished();
    if (options_.reopenVanishedDevice) {
        AwaitDevice();
    }
}

void CPortConnection::AwaitDevice() {
    reopenDue_ = Clock::now() + kReopenPeriod;
    boxes_.Emit(DeviceAwaited{frame_.PortNumber(), frame_.LastOpen().device});
}

void CPortConnection::TryReopenWhenDue() {
    if (reopenDue_ && Clock::now() >= *reopenDue_) {
        TryReopen();
    }
}

void CPortConnection::TryReopen() {
    reopenDue_.reset();
    if (frame_.IsConnected()) {
        return;
    }
    frame_.ConnectPort();
    if (!frame_.IsConnected()) {
        // Whatever stands in the way now (the device not back yet, or a USB device that udev
        // has not yet given its group), it is looked at again; only a stop or the update's own
        // wait ends the waiting.
        reopenDue_ = Clock::now() + kReopenPeriod;
        return;
    }
    boxes_.Emit(Connected{frame_.PortNumber(), frame_.LastOpen().device, true});
}
