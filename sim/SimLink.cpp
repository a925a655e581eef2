#include "sim/SimLink.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <system_error>
#include <utility>

namespace {

std::string ReadLink(const std::string& path) {
    char buffer[4096];
    const ssize_t length = readlink(path.c_str(), buffer, sizeof buffer);
    return length < 0 ? std::string() : std::string(buffer, static_cast<std::size_t>(length));
}

}  // namespace

CSimLink::CSimLink(std::string path, std::string target)
    : path_(std::move(path)), target_(std::move(target)) {
    struct stat existing {};
    if (lstat(path_.c_str(), &existing) == 0) {
        if (!S_ISLNK(existing.st_mode)) {
            throw std::system_error(EEXIST, std::generic_category(), path_);
        }
        // A stale link: put the new one beside it and rename it over, so that the name never
        // points nowhere and nothing but a link is ever replaced.
        const std::string fresh = path_ + ".new-" + std::to_string(getpid());
        unlink(fresh.c_str());
        if (symlink(target_.c_str(), fresh.c_str()) != 0) {
            throw std::system_error(errno, std::generic_category(), path_);
        }
        if (std::rename(fresh.c_str(), path_.c_str()) != 0) {
            const int failure = errno;
            unlink(fresh.c_str());
            throw std::system_error(failure, std::generic_category(), path_);
        }
        return;
    }
    if (symlink(target_.c_str(), path_.c_str()) != 0) {
        throw std::system_error(errno, std::generic_category(), path_);
    }
}

CSimLink::~CSimLink() {
    if (ReadLink(path_) == target_) {
        unlink(path_.c_str());
    }
}
