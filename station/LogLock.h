#pragma once
// The lock that keeps a log to one station: flock(LOCK_EX | LOCK_NB) on the open log, held for
// as long as the descriptor is open. Two stations appending to one file would interleave their
// receiver numbers and counts; the second is refused at its start instead.
//
// flock locks belong to the open file (not to the process): a second open of the same file in
// the same process conflicts too, so the ports of one process share one opened log.
//
// Any thread.

#include <sys/types.h>

#include <string>

struct LogLockResult {
    bool locked = false;  // the lock is held
    // Not locked: another open of the file holds it. `holder` then names it as "velnor (pid
    // 4242)" when /proc/locks shows it, empty when it cannot be seen.
    bool heldElsewhere = false;
    std::string holder;
    std::string error;  // neither: why the lock could not be taken (the file system has none)
};

// Takes the lock on `fd` without waiting. `procRoot` is where /proc is (tests give their own).
LogLockResult LockLog(int fd, const std::string& procRoot = "/proc");

// Who holds a flock lock on the file of device `device` and inode `inode`, read from
// procRoot/locks: "name (pid N)", "pid N" when its name cannot be read, empty when no lock
// is seen.
std::string LogLockHolder(dev_t device, ino_t inode, const std::string& procRoot = "/proc");
