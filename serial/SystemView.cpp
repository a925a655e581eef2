/*
 * Supplies the operating system's answers about devices and the current user as replaceable
 * functions, and translates paths between the /dev names and the devRoot folder that stands for
 * them on disk. Real() installs the functions that ask the running system.
 */
#include "serial/SystemView.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

namespace {

constexpr std::string_view kDevFolder = "/dev";

int RealStat(const std::string& path, DeviceStat& out) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        return errno;
    }
    out.isCharDevice = S_ISCHR(info.st_mode);
    out.mode = info.st_mode;
    out.owner = info.st_uid;
    out.group = info.st_gid;
    return 0;
}

std::vector<gid_t> RealProcessGroups() {
    std::vector<gid_t> groups;
    const int count = getgroups(0, nullptr);
    if (count > 0) {
        groups.resize(static_cast<std::size_t>(count));
        const int got = getgroups(count, groups.data());
        // The group set may change between the two calls: a smaller answer trims the list, a
        // failure (-1) empties it.
        groups.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    }
    // getgroups may leave out the effective group, so it is added here and can appear twice.
    groups.push_back(getegid());
    return groups;
}

std::string RealUserName() {
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 ||
        found == nullptr) {
        return {};
    }
    // pw_name points into buffer, so the name is copied into the returned string before buffer is
    // destroyed.
    return found->pw_name;
}

// True when path is folder itself or lies below it.
bool IsBelow(std::string_view path, std::string_view folder) {
    // The slash test keeps out mere prefixes: "/dev/ttyS0" lies below "/dev", "/devices" does not.
    return path.size() >= folder.size() && path.substr(0, folder.size()) == folder &&
           (path.size() == folder.size() || path[folder.size()] == '/');
}

}  // namespace

SystemView SystemView::Real() {
    SystemView view;
    view.statDevice = RealStat;
    view.processGroups = RealProcessGroups;
    view.userName = RealUserName;
    view.checkOpen = [](const std::string& path) { return CPosixDevice::CheckOpen(path); };
    view.ownPid = getpid();
    return view;
}

std::string SystemView::OnDisk(const std::string& path) const {
    if (!IsBelow(path, kDevFolder)) {
        return path;
    }
    return devRoot + path.substr(kDevFolder.size());
}

std::string SystemView::FromDisk(const std::string& path) const {
    if (!IsBelow(path, devRoot)) {
        return path;
    }
    return std::string(kDevFolder) + path.substr(devRoot.size());
}
