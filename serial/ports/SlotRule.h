#pragma once
// A slot name for a serial port: a udev rule that gives the device in one physical place (or
// the adapter with one serial number) the same name at every boot, /dev/velnor/NAME, opens it
// to the `dialout` group and to the user logged in at the seat, and tells ModemManager to leave
// it alone, so that nothing probes a receiver's boot loader before the program does.
//
// The place is the device's /dev/serial/by-path name (udev's ID_PATH and port number), which
// names the USB socket or the PCI slot; a built-in UART without one keeps its kernel name at
// every boot, which then is its place. Everything written into a rule is checked against a
// narrow set of characters first: a value from sysfs or a link name can never add to a rule.
//
// Reads links, sysfs and the device node's type (stat) only: no device is opened. Any thread.

#include <sys/types.h>

#include <optional>
#include <string>

#include "serial/SystemView.h"
#include "serial/ports/SysfsTtyInfo.h"

// What udev knows about a port's device that can name its place.
struct SlotIdentity {
    std::string device;      // the resolved device path, /dev/ttyUSB0
    std::string kernelName;  // ttyUSB0
    std::string byPath;      // the /dev/serial/by-path link's name, empty when there is none
    std::optional<UsbDetails> usb;
    std::string interfaceNumber;  // the USB interface, two hex digits ("00"); empty when unknown
    bool hardware = false;        // sysfs names a device behind it (not a pseudo-terminal)
    // What the path is on disk, for the words of a refusal when it is no hardware port.
    int statError = 0;      // errno of the stat; 0 when it worked
    mode_t mode = 0;        // its type bits
    bool terminal = false;  // sysfs knows it as a terminal (tty class)
};

enum class SlotMatch {
    Place,         // where the device is plugged in
    SerialNumber,  // the USB adapter's serial number, wherever it is plugged in
};

struct SlotRule {
    std::string text;   // the rule file's text, comment lines and the rule; empty on failure
    std::string error;  // why no rule can be made, and what to do
};

// The identity of `device` (a path already resolved through its links).
SlotIdentity ReadSlotIdentity(const std::string& device, const SystemView& system);

// A slot name is 1 to 64 letters, digits, '.', '_' and '-', beginning with a letter or a digit.
bool IsSlotName(const std::string& name);

// The rule for `identity`, to be saved as /etc/udev/rules.d/70-velnor-NAME.rules.
SlotRule MakeSlotRule(const SlotIdentity& identity, const std::string& slot, SlotMatch match);
