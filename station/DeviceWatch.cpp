/*
 * Turns inotify events and folder listings into one set of matching paths, present_, and a list of
 * its changes. Open groups the patterns by folder and tries a first watch; each Poll drains the
 * queued events, then tries the folders that have no watch. A folder is listed when its watch
 * begins, when the event queue overflowed and when the folder itself went. Events and listings
 * both report through Note, so a path seen by both counts once. Until Open has run, Poll returns
 * nothing.
 */
#include "station/DeviceWatch.h"

#include <dirent.h>
#include <fnmatch.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// IN_Q_OVERFLOW and IN_IGNORED are not asked for: the kernel sends them unrequested, and Poll
// handles both.
constexpr std::uint32_t kWatchedEvents =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF;

bool HasWildcard(const std::string& text) {
    return text.find_first_of("*?[") != std::string::npos;
}

}  // namespace

CDeviceWatch::~CDeviceWatch() {
    if (fd_ >= 0) {
        close(fd_);
    }
}

std::string CDeviceWatch::Open(const std::vector<std::string>& patterns) {
    fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ < 0) {
        return std::string("cannot watch for devices: ") + std::strerror(errno);
    }
    for (const std::string& pattern : patterns) {
        const std::size_t slash = pattern.rfind('/');
        if (pattern.empty() || pattern.front() != '/' || slash + 1 == pattern.size()) {
            return "--watch " + pattern +
                   ": give an absolute pattern such as "
                   "'/dev/serial/by-id/usb-*'";
        }
        // '/dev/ttyUSB*' gives the folder '/dev'; for '/tty*' the slash is at 0 and the folder is
        // '/', not an empty path.
        const std::string folder = slash == 0 ? "/" : pattern.substr(0, slash);
        if (HasWildcard(folder)) {
            return "--watch " + pattern +
                   ": only the last part of the path may hold wildcards; watch each folder "
                   "with a --watch of its own";
        }
        bool known = false;
        for (Folder& existing : folders_) {
            if (existing.path == folder) {
                existing.patterns.push_back(pattern);
                known = true;
            }
        }
        if (!known) {
            folders_.push_back({folder, {pattern}, -1});
        }
    }
    // Paths found now go into present_, where Present() shows them; their change entries are
    // dropped.
    std::vector<Change> ignored;
    for (Folder& folder : folders_) {
        TryWatch(folder, ignored);
    }
    return {};
}

void CDeviceWatch::TryWatch(Folder& folder, std::vector<Change>& changes) {
    if (folder.watch >= 0) {
        return;
    }
    // Watch first, list second: a name created between the two still reaches the queue, where the
    // other order would miss it.
    folder.watch = inotify_add_watch(fd_, folder.path.c_str(), kWatchedEvents);
    if (folder.watch >= 0) {
        // Whatever was there before the watch began.
        Rescan(folder, changes);
    }
}

bool CDeviceWatch::Matches(const Folder& folder, const std::string& path) const {
    for (const std::string& pattern : folder.patterns) {
        if (fnmatch(pattern.c_str(), path.c_str(), FNM_PATHNAME) == 0) {
            return true;
        }
    }
    return false;
}

void CDeviceWatch::Note(const std::string& path, bool present, std::vector<Change>& changes) {
    const bool known = present_.count(path) > 0;
    if (present == known) {
        return;
    }
    if (present) {
        present_.insert(path);
    } else {
        present_.erase(path);
    }
    changes.push_back({path, present});
}

void CDeviceWatch::Rescan(Folder& folder, std::vector<Change>& changes) {
    std::set<std::string> found;
    if (DIR* listing = opendir(folder.path.c_str())) {
        while (const dirent* entry = readdir(listing)) {
            const std::string name = entry->d_name;
            if (name == "." || name == "..") {
                continue;
            }
            const std::string path = (folder.path == "/" ? "" : folder.path) + "/" + name;
            if (Matches(folder, path)) {
                found.insert(path);
            }
        }
        closedir(listing);
    }
    const std::string prefix = (folder.path == "/" ? "" : folder.path) + "/";
    // A copy, because Note erases from present_ while this loop runs.
    const std::set<std::string> before = present_;
    for (const std::string& path : before) {
        // Only direct entries of this folder: a rescan of /dev must not report /dev/serial/by-id/x
        // as gone, since that path belongs to another watched folder.
        if (path.rfind(prefix, 0) == 0 && path.find('/', prefix.size()) == std::string::npos &&
            found.count(path) == 0) {
            Note(path, false, changes);
        }
    }
    for (const std::string& path : found) {
        Note(path, true, changes);
    }
}

std::vector<CDeviceWatch::Change> CDeviceWatch::Poll() {
    std::vector<Change> changes;
    if (fd_ < 0) {
        return changes;
    }
    alignas(inotify_event) char buffer[16 * 1024];
    for (;;) {
        const ssize_t length = read(fd_, buffer, sizeof buffer);
        if (length <= 0) {
            break;
        }
        for (ssize_t at = 0; at < length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            for (Folder& folder : folders_) {
                // An overflow event carries wd -1 and concerns the whole queue, so it is tested
                // before the wd, and every folder is listed again.
                if ((event->mask & IN_Q_OVERFLOW) != 0) {
                    Rescan(folder, changes);
                    continue;
                }
                if (event->wd != folder.watch) {
                    continue;
                }
                if ((event->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) != 0) {
                    // The folder itself went: everything in it is gone until it is back.
                    inotify_rm_watch(fd_, folder.watch);
                    // inotify follows the folder, not its name, so a moved folder would go on
                    // reporting under the old path. With -1, the loop at the end of this Poll
                    // tries the path afresh.
                    folder.watch = -1;
                    Rescan(folder, changes);
                    continue;
                }
                if (event->len == 0) {
                    continue;
                }
                // The name is padded with null bytes up to len; the string ends at the first one.
                const std::string path =
                    (folder.path == "/" ? "" : folder.path) + "/" + std::string(event->name);
                if (!Matches(folder, path)) {
                    continue;
                }
                const bool appeared = (event->mask & (IN_CREATE | IN_MOVED_TO)) != 0;
                Note(path, appeared, changes);
            }
        }
    }
    for (Folder& folder : folders_) {
        TryWatch(folder, changes);
    }
    return changes;
}
