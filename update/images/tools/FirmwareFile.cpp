#include "update/images/tools/FirmwareFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "serial/FileKind.h"

namespace imagetool {
namespace {

std::string Unreadable(int error) {
    return std::string("cannot be read: ") + std::strerror(error);
}

// Closes the descriptor however the read ends.
class CDescriptor {
public:
    explicit CDescriptor(int fd) : fd_(fd) {}
    ~CDescriptor() {
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    CDescriptor(const CDescriptor&) = delete;
    CDescriptor& operator=(const CDescriptor&) = delete;
    int Get() const { return fd_; }

private:
    int fd_;
};

}  // namespace

FirmwareFileBytes ReadFirmwareFile(const std::filesystem::path& file, std::uint64_t maxBytes,
                                   const std::string& limitWhy) {
    struct stat status {};
    if (stat(file.c_str(), &status) != 0) {
        if (errno == ENOENT) {
            return {{}, std::string("file is missing"), true};
        }
        return {{}, Unreadable(errno)};
    }
    if (!S_ISREG(status.st_mode)) {
        return {{}, NotARegularFile(status.st_mode)};
    }
    // Not blocking: should the name have been swapped for a pipe since stat, the open does not
    // wait for a writer; fstat below then refuses it.
    const CDescriptor fd(open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (fd.Get() < 0) {
        return {{}, Unreadable(errno)};
    }
    if (fstat(fd.Get(), &status) != 0) {
        return {{}, Unreadable(errno)};
    }
    if (!S_ISREG(status.st_mode)) {
        return {{}, NotARegularFile(status.st_mode)};
    }
    const auto size = static_cast<std::uint64_t>(status.st_size);
    if (size > maxBytes) {
        return {{},
                "has " + std::to_string(size) + " bytes, more than the " +
                    std::to_string(maxBytes) + " " + limitWhy};
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    std::size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t count = read(fd.Get(), bytes.data() + got, bytes.size() - got);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            return {{}, Unreadable(errno)};
        }
        if (count == 0) {
            break;  // shrank while read: what is there is checked like any other content
        }
        got += static_cast<std::size_t>(count);
    }
    bytes.resize(got);
    return {std::move(bytes), std::nullopt};
}

}  // namespace imagetool
