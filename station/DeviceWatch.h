#pragma once
// `velnor station --watch PATTERN`: the devices whose path matches a pattern, as they come and
// go. Each pattern is an absolute path whose last part may hold wildcards
// ('/dev/serial/by-id/usb-*'); its folder is watched with inotify for names created, removed
// or renamed. A folder that does not exist yet (/dev/serial/by-id appears with the first USB
// serial device) is looked for again at every Poll until it does.
//
// Threads: one thread (the station's main thread). Poll never blocks.

#include <set>
#include <string>
#include <vector>

class CDeviceWatch {
public:
    struct Change {
        std::string path;
        bool present;  // it appeared (true) or went away (false)
    };

    CDeviceWatch() = default;
    ~CDeviceWatch();
    CDeviceWatch(const CDeviceWatch&) = delete;
    CDeviceWatch& operator=(const CDeviceWatch&) = delete;

    // Starts watching; the error when a pattern is unusable (empty when all are watched or
    // waited for). The paths matching now are Present() at once.
    std::string Open(const std::vector<std::string>& patterns);

    // The paths that match now.
    const std::set<std::string>& Present() const { return present_; }

    // Reads what the folders reported since the last call; returns the changes in order.
    std::vector<Change> Poll();

private:
    struct Folder {
        std::string path;
        std::vector<std::string> patterns;  // full patterns in this folder
        int watch = -1;                     // -1: not (yet) watched
    };

    void TryWatch(Folder& folder, std::vector<Change>& changes);
    void Rescan(Folder& folder, std::vector<Change>& changes);
    bool Matches(const Folder& folder, const std::string& path) const;
    void Note(const std::string& path, bool present, std::vector<Change>& changes);

    int fd_ = -1;
    std::vector<Folder> folders_;
    std::set<std::string> present_;
};
