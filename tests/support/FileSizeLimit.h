#pragma once
// A disk that is full, for one test at a time: while a CFileSizeLimit lives, no file of this
// process grows beyond `bytes`. A write past the limit fails with EFBIG (SIGXFSZ is ignored
// meanwhile), as a write on a full disk fails with ENOSPC: the system refuses it, no seam in the
// program is needed. Processes started before it are not touched.

#include <sys/resource.h>

#include <cstdint>

class CFileSizeLimit {
public:
    explicit CFileSizeLimit(std::uintmax_t bytes);
    ~CFileSizeLimit();
    CFileSizeLimit(const CFileSizeLimit&) = delete;
    CFileSizeLimit& operator=(const CFileSizeLimit&) = delete;

private:
    rlimit before_{};
    void (*signalBefore_)(int) = nullptr;
};
