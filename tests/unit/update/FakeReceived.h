#pragma once
// What a test link hands the session as received: up to a ring's worth (2047 bytes) at a time,
// taken from its far end's queue under that queue's lock, and kept here until the engine has
// used it, as a real port's receive ring keeps it.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>
#include <vector>

class CFakeReceived {
public:
    // The unused bytes; when all were used, the next ones from `queue` (taken under `mutex`).
    std::span<const std::uint8_t> View(std::mutex& mutex, std::vector<std::uint8_t>& queue) {
        if (head_ == bytes_.size()) {
            bytes_.clear();
            head_ = 0;
            std::lock_guard hold(mutex);
            const std::size_t count = std::min<std::size_t>(queue.size(), kRingRoom);
            bytes_.assign(queue.begin(), queue.begin() + static_cast<std::ptrdiff_t>(count));
            queue.erase(queue.begin(), queue.begin() + static_cast<std::ptrdiff_t>(count));
        }
        return {bytes_.data() + head_, bytes_.size() - head_};
    }
    void Consume(std::size_t count) { head_ = std::min(bytes_.size(), head_ + count); }

private:
    static constexpr std::size_t kRingRoom = 2047;
    std::vector<std::uint8_t> bytes_;
    std::size_t head_ = 0;
};
