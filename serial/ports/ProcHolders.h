#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

// The processes that have a device open, found through their descriptors in /proc: each
// /proc/<pid>/fd/<n> is a link whose target names the open file.
//
// Only processes whose descriptors this user may read are seen (the user's own; every one for
// root); the others are passed over silently, so an empty list means "none that can be seen".
// Nothing is opened but /proc's own files. Any thread.

struct PortHolder {
    int pid = 0;
    std::string name;  // /proc/<pid>/comm, the program's short name
};

// The processes under procRoot with a descriptor on device (a resolved device path), by pid,
// leaving out skipPid (0: none).
std::vector<PortHolder> FindPortHolders(const std::string& procRoot, const std::string& device,
                                        pid_t skipPid);
