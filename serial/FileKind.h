#pragma once
// What a path names when it is not a regular file, in the words an operator reads: "is a
// folder, not a regular file". Header-only, so that the build's own image tool, which links
// nothing, says it the same way as the settings and the program do.

#include <sys/stat.h>

#include <string>

inline std::string NotARegularFile(mode_t mode) {
    const char* kind = "something other than a file";
    if (S_ISDIR(mode)) {
        kind = "a folder";
    } else if (S_ISFIFO(mode)) {
        kind = "a named pipe";
    } else if (S_ISCHR(mode)) {
        kind = "a character device";
    } else if (S_ISBLK(mode)) {
        kind = "a block device";
    } else if (S_ISSOCK(mode)) {
        kind = "a socket";
    }
    return std::string("is ") + kind + ", not a regular file";
}
