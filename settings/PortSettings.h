#pragma once
// The Ports group of the settings file Dovrel.conf: which device each COM number stands for.
//
//   [Ports]
//   COM1=/dev/ttyUSB0
//   COM2=/dev/serial/by-id/usb-Example_GPS-if00
//   COM5=rfc2217://bench-3:4001
//   COM6=socket://[fd00::7]:4002
//
// A Ports group that is present means exactly its valid entries, even none: the port map then
// has those ports and no other, and never falls back to the fixed table of /dev/ttyS0 ... . Only
// a settings file without a Ports group (or one that cannot be read) leaves the fixed table in
// use.
//
// A valid entry is named COM1 ... COM255 (capitals, no leading zero) and holds an absolute path
// or a remote address (serial/PortAddress.h), kept with its scheme in lower case.
// Every other entry is skipped and named with the reason, so that the operator can correct it:
//  - a name that is not COM<n>: com1 (lower case), COM01, COM4x, Port1;
//  - a number outside 1 ... 255: COM0, COM256;
//  - an empty path, or one that is not absolute: pts/1, ~/x (no shell expands the ~ here);
//  - a remote address that is not valid: rfc2217://host (no port), telnet://host:23;
//  - an entry in a group whose name differs from Ports only in case ([ports], [PORTS]): such a
//    group is clearly meant as the Ports group, so it makes the group present, but its entries
//    are not guessed at: each is skipped and the operator told to write the name as [Ports];
//  - an entry in a group inside Ports ([Ports/more]).
//
// Threads: ReadPortSettings builds its own settings objects, so any one thread may call it;
// it needs no application object. ApplyPortSettings may run on any thread (see CPortMap).

#include <map>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "serial/PortMap.h"

// One entry of the Ports group that is not used, and why.
struct SkippedPortEntry {
    std::string key;     // the entry's name as written, such as "com1"
    std::string value;   // the entry's text as read, such as "pts/1"
    std::string reason;  // what is wrong and what to write instead
    std::string group;   // the group it was found in: "Ports", "ports", "Ports/more"
};

struct PortSettings {
    // True when Dovrel.conf has a group named Ports (in any case of letters), even one whose
    // every entry was skipped, or one written with no entry at all.
    bool groupPresent = false;
    // The valid entries: COM number to absolute device path.
    std::map<int, std::string> entries;
    // Every entry left out, in the order read.
    std::vector<SkippedPortEntry> skipped;
    // The settings file that was read, for messages.
    std::string fileName;
    // What went wrong reading the settings file; empty when it was read cleanly or does not
    // exist. A file that cannot be opened leaves groupPresent false (the fixed table stays); a
    // file with lines that are not INI text is used for what could be read.
    std::string readError;
};

// Reads the Ports group of Dovrel.conf under $XDG_CONFIG_HOME (through CRegKey).
PortSettings ReadPortSettings();

// Puts the settings into `map`: exactly the valid entries when the group is present, otherwise
// the fixed table. Writes one line to `warnings` for each skipped entry, of the form
//   Ports: COM1=pts/1 skipped: the path is not absolute; write the full device path, such as ...
// one more when a present group leaves no port at all ("..., so <noPortLeft>; correct ..."), and
// one when the file could not be read. Every text from the file (names, values, the file's own
// name) is written as PrintableText gives it: the lines go to a terminal.
void ApplyPortSettings(const PortSettings& settings, CPortMap& map, std::ostream& warnings,
                       std::string_view noPortLeft = "no port can be opened");
