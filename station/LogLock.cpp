/*
 * Takes an exclusive flock without waiting and, when another open of the file has it, looks up who
 * that is. LockLog passes the file's device and inode to LogLockHolder, which finds them in
 * procRoot/locks and reads the process's name from its comm file. The lookup only informs: its
 * outcome does not change locked or heldElsewhere.
 */
#include "station/LogLock.h"

#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

namespace {

std::string ProgramName(const std::string& procRoot, long pid) {
    std::ifstream comm(procRoot + "/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

}  // namespace

std::string LogLockHolder(dev_t device, ino_t inode, const std::string& procRoot) {
    // A line: "1: FLOCK  ADVISORY  WRITE 4242 08:02:131075 0 EOF" (major and minor in hex, the
    // inode in decimal); a waiter's line has "->" after the number and holds nothing.
    std::ifstream locks(procRoot + "/locks");
    for (std::string line; std::getline(locks, line);) {
        std::istringstream fields(line);
        std::string number;
        std::string kind;
        std::string mode;
        std::string access;
        std::string file;
        long pid = 0;
        // In a waiter's line the second field is "->" and not FLOCK, so the same test passes it
        // over.
        if (!(fields >> number >> kind) || kind != "FLOCK" ||
            !(fields >> mode >> access >> pid >> file)) {
            continue;
        }
        unsigned fileMajor = 0;
        unsigned fileMinor = 0;
        unsigned long long node = 0;
        // "08:02:131075" reads as major 8, minor 2, inode 131075; all three must agree, since
        // inode numbers repeat across file systems.
        if (std::sscanf(file.c_str(), "%x:%x:%llu", &fileMajor, &fileMinor, &node) != 3 ||
            fileMajor != major(device) || fileMinor != minor(device) || node != inode) {
            continue;
        }
        if (pid <= 0) {
            return {};  // a holder in another pid namespace: not to be seen from here
        }
        const std::string name = ProgramName(procRoot, pid);
        const std::string id = "pid " + std::to_string(pid);
        return name.empty() ? id : name + " (" + id + ")";
    }
    return {};
}

LogLockResult LockLog(int fd, const std::string& procRoot) {
    LogLockResult result;
    int done = -1;
    do {
        done = flock(fd, LOCK_EX | LOCK_NB);
    } while (done != 0 && errno == EINTR);
    if (done == 0) {
        result.locked = true;
        return result;
    }
    if (errno != EWOULDBLOCK) {
        result.error = std::strerror(errno);
        return result;
    }
    result.heldElsewhere = true;
    struct stat file {};
    // The other side may let go between the refusal and this lookup; holder can then be empty
    // while heldElsewhere stays true.
    if (fstat(fd, &file) == 0) {
        result.holder = LogLockHolder(file.st_dev, file.st_ino, procRoot);
    }
    return result;
}
