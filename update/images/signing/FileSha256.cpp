/*
 * Hashes one regular file while holding no more than one 64 KiB piece of it. The name is checked
 * with stat, the opened descriptor again with fstat, and the bytes then go through a CSha256 until
 * read reports the end. The result carries either a digest or a fault text, not both.
 */
#include "update/images/signing/FileSha256.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "serial/FileKind.h"

namespace {

std::string Unreadable(int error) {
    return std::string("cannot be read: ") + std::strerror(error);
}

std::string TooLarge(std::uint64_t size, std::uint64_t maxBytes) {
    return "has " + std::to_string(size) + " bytes, more than the " + std::to_string(maxBytes) +
           " a firmware file may have";
}

}  // namespace

FileSha256 Sha256OfFile(const std::filesystem::path& file, std::uint64_t maxBytes) {
    struct stat status {};
    if (stat(file.c_str(), &status) != 0) {
        return {std::nullopt, errno == ENOENT ? std::string("file is missing") : Unreadable(errno)};
    }
    if (!S_ISREG(status.st_mode)) {
        return {std::nullopt, NotARegularFile(status.st_mode)};
    }
    if (static_cast<std::uint64_t>(status.st_size) > maxBytes) {
        return {std::nullopt, TooLarge(static_cast<std::uint64_t>(status.st_size), maxBytes)};
    }
    // Not blocking: a name swapped for a pipe since stat does not hold the open; fstat refuses it.
    const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        return {std::nullopt, Unreadable(errno)};
    }
    // No early return from here on: each branch fills `result` and falls through to the single
    // close(fd).
    FileSha256 result;
    if (fstat(fd, &status) != 0) {
        result.fault = Unreadable(errno);
    } else if (!S_ISREG(status.st_mode)) {
        result.fault = NotARegularFile(status.st_mode);
    } else {
        CSha256 hash;
        std::array<std::uint8_t, 64 * 1024> piece{};
        std::uint64_t total = 0;
        for (;;) {
            const ssize_t count = read(fd, piece.data(), piece.size());
            if (count < 0 && errno == EINTR) {
                continue;
            }
            if (count < 0) {
                result.fault = Unreadable(errno);
                break;
            }
            if (count == 0) {
                // End of file; an empty file gets here on the first read and yields the digest of
                // zero bytes.
                result.digest = hash.Finish();
                break;
            }
            // The size from stat may be outdated, so the bytes read are counted as well: with
            // maxBytes 100 and a file grown to 150, one read can return 150 and the loop stops
            // before hashing them.
            total += static_cast<std::uint64_t>(count);
            if (total > maxBytes) {  // grew while read
                result.fault = TooLarge(total, maxBytes);
                break;
            }
            hash.Add({piece.data(), static_cast<std::size_t>(count)});
        }
    }
    close(fd);
    return result;
}
