#pragma once
// What this process has used so far, as the program's figures report it: processor time and
// the peak resident memory.

#include <time.h>

#include <fstream>
#include <string>

inline double ProcessCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// "VmHWM:  12345 kB" from /proc/self/status: the peak resident set so far; -1 when not found.
inline long PeakResidentKiB() {
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "VmHWM:") {
            long kib = 0;
            status >> kib;
            return kib;
        }
        status.ignore(1 << 16, '\n');
    }
    return -1;
}
