#pragma once
// Why a port could not be opened, in words the user can act on. The one place of the command
// line that turns an open failure into advice; a detailed port inspector can take over here.

#include <string>

#include "cli/PortStatus.h"
#include "serial/SerialPort.h"

struct OpenFailureText {
    FailureReason reason;
    std::string text;  // without the port name: "no such device /dev/ttyUSB3: ..."
};

OpenFailureText DescribeOpenFailure(const SerialOpenResult& open, const std::string& device);
