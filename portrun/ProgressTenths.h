#pragma once
// The tenths of an image's blocks that a transfer has reached: plain output marks each one once,
// while progress in between may be folded together.

#include <algorithm>
#include <cstdint>

class CProgressTenths {
public:
    // Block `block` of `blocks` went out; true when it reaches a tenth not reached before.
    bool Reached(std::uint32_t block, std::uint32_t blocks) {
        const int tenth = blocks == 0 ? 0 : static_cast<int>(10ULL * block / blocks);
        const bool reached = tenth > reached_;
        reached_ = std::max(reached_, tenth);
        return reached;
    }

    // A new transfer starts from nothing.
    void Reset() { reached_ = 0; }

private:
    int reached_ = 0;
};
