#include "cli/OpenFailure.h"

#include "serial/DeviceError.h"

OpenFailureText DescribeOpenFailure(const SerialOpenResult& open, const std::string& device) {
    const std::string path = open.device.empty() ? device : open.device;
    if (open.device.empty() && open.openError == 0 && device.empty()) {
        return {FailureReason::NoDevice, "the port has no device in the port map."};
    }
    const std::string system =
        open.openError != 0 ? " (" + DeviceErrorText(open.openError) + ")" : "";
    switch (ClassifyOpenError(open.openError)) {
        case OpenFault::Absent:
            return {FailureReason::NoDevice,
                    "no such device " + path + system +
                        ". Check that the receiver's cable or USB adapter is plugged in and that "
                        "the name is right (ls /dev/serial/by-id/ lists USB serial devices)."};
        case OpenFault::NoAccess:
            return {FailureReason::NoPermission,
                    "no permission to open " + path + system +
                        ". Serial devices belong to the group dialout: join it with "
                        "`sudo usermod -aG dialout $USER`, then log out and in again."};
        case OpenFault::InUse:
            return {FailureReason::PortBusy,
                    path + " is held by another program" + system +
                        ". Close the other program (a terminal emulator, a modem manager, "
                        "another velnor) and run again; `fuser " +
                        path + "` names it."};
        case OpenFault::NotSerial:
            return {FailureReason::NotSerial, path + " is not a serial device" + system +
                                                  ". Name the receiver's serial port."};
        case OpenFault::None:
        case OpenFault::Other:
            break;
    }
    return {FailureReason::OpenFailed,
            "cannot open " + path + (system.empty() ? std::string(" (no system error)") : system) +
                ". Check the device and run again."};
}
