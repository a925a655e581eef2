#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

// The receive ring of a local terminal: the driver's input is read straight into it, and the
// reply decoder is fed straight out of it, so a received byte is copied once on its way in (the
// read) and once on its way out (into the decoder's frame).
//
// The unread bytes run from the read position up to, not including, the write position,
// wrapping at the end; equal positions mean empty, so at most kSize - 1 bytes are unread at
// once. Bytes the owner does not consume yet (the conversation is held) stay here, and what
// does not fit waits in the driver.
//
// Threads: one, the owner's; it both fills and empties the ring.
class CReceiveRing {
public:
    static constexpr std::uint32_t kSize = 2048;

    // The free places from the write position up to the ring's end or the unread bytes.
    std::span<std::uint8_t> Room() {
        // One place stays free: equal positions mean an empty ring.
        const std::uint32_t room = (read_ + kSize - write_ - 1) % kSize;
        return {bytes_.data() + write_, std::min(room, kSize - write_)};
    }
    // count bytes were put at the start of Room().
    void Filled(std::size_t count) {
        write_ = (write_ + static_cast<std::uint32_t>(count)) % kSize;
    }

    // The unread bytes from the read position up to the write position or the ring's end; the
    // rest, after a wrap, is the next call's.
    std::span<const std::uint8_t> Unread() const {
        const std::uint32_t end = write_ >= read_ ? write_ : kSize;
        return {bytes_.data() + read_, end - read_};
    }
    // The first count bytes of Unread() are taken.
    void Consume(std::size_t count) { read_ = (read_ + static_cast<std::uint32_t>(count)) % kSize; }
    bool Empty() const { return read_ == write_; }

    // Both positions at `position`, an empty ring there (tests reach the wrap with it).
    void Restart(std::uint32_t position) { read_ = write_ = position % kSize; }

private:
    std::uint32_t write_ = 0;  // the next place a read fills
    std::uint32_t read_ = 0;   // the next place Unread() hands out
    std::array<std::uint8_t, kSize> bytes_{};
};
