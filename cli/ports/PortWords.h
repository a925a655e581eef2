#pragma once
// The words the shell completes for a port (`velnor ports --names`): every COM name of the map,
// and, for a Ports group, the device paths and addresses its entries hold. With the fixed table
// only the COM names whose device exists (and is not the system console) are words: a machine
// has few of its 160 devices.
//
// A path that holds a control byte (a line break, an escape) is left out: the shell would split
// it or the terminal obey it. Its COM name is still a word.
//
// Nothing is opened: a device's existence is asked of the file system only.

#include <functional>
#include <ostream>
#include <string>

#include "serial/PortMap.h"

// Whether a fixed-table device is offered (the real one asks the file system, and leaves out
// the system console).
using DeviceExists = std::function<bool(const std::string& path)>;

// Writes the words to `out`, one a line: the COM names in order, then the paths of a Ports group.
void WritePortWords(const CPortMap& map, const DeviceExists& exists, std::ostream& out);

// The file system's answer, without opening the device.
bool DeviceExistsOnDisk(const std::string& path);
