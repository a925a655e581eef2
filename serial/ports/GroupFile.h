#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

// One group of the group file (/etc/group: name:password:gid:member,member,...).
struct GroupEntry {
    std::string name;
    gid_t gid = 0;
    std::vector<std::string> members;  // the users listed as extra members
};

// The entry of gid in the file at path; nullopt when the file cannot be read or has no such
// line (a group from a directory service). Malformed lines are skipped. Any thread.
std::optional<GroupEntry> FindGroupEntry(const std::string& path, gid_t gid);
