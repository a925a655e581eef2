#pragma once

#include <optional>
#include <string>

// What sysfs tells about a terminal device, read by its kernel name (ttyUSB0, ttyACM0, ttyS0).
//
// Only files are read; no device is opened. Every root is a parameter, so tests read a fixture
// tree laid out like /sys. Any thread.

struct UsbDetails {
    std::string vendorId;   // four hex digits, as sysfs spells them ("0403")
    std::string productId;  // four hex digits ("6001")
    std::string manufacturer;
    std::string product;
    std::string serialNumber;
    std::string driver;  // the driver bound to the tty's device (ftdi_sio, cdc_acm)
};

struct TtySysfsInfo {
    std::string driver;                 // empty when sysfs names none (a pseudo-terminal)
    std::optional<UsbDetails> usb;      // for a device on USB
    std::optional<int> latencyTimerMs;  // where the USB serial driver has a latency timer
    bool noHardware = false;            // a built-in port whose UART type is unknown (0)
};

// ttyName: the device's file name in /dev. A name sysfs does not know gives an empty result.
TtySysfsInfo ReadTtySysfsInfo(const std::string& sysfsRoot, const std::string& ttyName);
