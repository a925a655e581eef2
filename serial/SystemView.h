#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include "serial/PosixDevice.h"

// Where the port inspection looks, and how it asks the system about the user and the devices.
//
// Every reader of the inspection takes its roots from here, so that a test can point them at a
// small copy of the folders (a fixture tree) and stand in for what a fixture cannot hold: device
// nodes with their owner and group, the process's groups, and opening a device. Real() is the
// running system; a test starts from it and replaces every member it stands in for.
//
// Device paths stay the names the operator knows (/dev/ttyUSB0); OnDisk turns a path below /dev
// into the file under devRoot, so that links in a fixture resolve inside the fixture.
//
// Threads: the functions of Real() may run on any thread; a test's replacements must be as good.

struct DeviceStat {
    bool isCharDevice = false;
    mode_t mode = 0;  // type and permission bits, as stat gives them
    uid_t owner = 0;
    gid_t group = 0;
};

struct SystemView {
    std::string sysfsRoot = "/sys";
    std::string procRoot = "/proc";
    std::string devRoot = "/dev";
    std::string groupFile = "/etc/group";
    // stat of a device path (following links): 0, or the errno value stat left.
    std::function<int(const std::string& devicePath, DeviceStat& stat)> statDevice;
    // The groups this process runs with (getgroups and the effective group).
    std::function<std::vector<gid_t>()> processGroups;
    // The login name of the effective user; empty when it has none.
    std::function<std::string()> userName;
    // Opens and closes the device without changing it (CPosixDevice::CheckOpen).
    std::function<CPosixDevice::OpenCheck(const std::string& devicePath)> checkOpen;
    // This process, left out where its own descriptors would mislead.
    pid_t ownPid = 0;

    // The running system: /sys, /proc, /dev, /etc/group and the real calls.
    static SystemView Real();

    // The file that holds path: a path below /dev lies under devRoot, any other as it is.
    std::string OnDisk(const std::string& path) const;
    // The reverse of OnDisk for a path found on disk.
    std::string FromDisk(const std::string& path) const;
};
