#pragma once
// The far end of a test link, what the link hands the session as received, and the link itself.
//
// CFakeFarEnd: what the test queues for the session (from any thread, under its lock), and a
// descriptor that turns readable when something was queued or the device went away, as a real
// port's does; the session polls it and pulls, and hears of the loss once.
//
// CFakeReceived: up to a ring's worth (2047 bytes) at a time, taken from the far end's queue
// under its lock, and kept until the engine has used it, as a real port's receive ring keeps it.
//
// CFakeLink: a link over such a far end. It opens while the far end is present, hands over what
// was queued, and takes every frame and speed; a test's link overrides what it watches.

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "serial/transport/Transport.h"

class CFakeFarEnd {
public:
    CFakeFarEnd() : ready_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}
    ~CFakeFarEnd() { close(ready_); }
    CFakeFarEnd(const CFakeFarEnd&) = delete;
    CFakeFarEnd& operator=(const CFakeFarEnd&) = delete;

    // The receiver sent `bytes`.
    void Receive(const std::vector<std::uint8_t>& bytes) {
        {
            std::lock_guard hold(mutex);
            incoming.insert(incoming.end(), bytes.begin(), bytes.end());
        }
        Signal();
    }
    bool Empty() {
        std::lock_guard hold(mutex);
        return incoming.empty();
    }
    // The device went away: the session hears of it at its next pull.
    void Lose() {
        lost_ = true;
        Signal();
    }

    // Switched on (present) or off; whether a link has opened it since.
    std::atomic<bool> present{true};
    std::atomic<bool> opened{false};

    // The link's side.
    bool Open() {
        if (!present) {
            return false;
        }
        opened = true;
        return true;
    }
    int Descriptor() const { return ready_; }
    void Pull() {
        std::uint64_t count = 0;
        [[maybe_unused]] const ssize_t got = read(ready_, &count, sizeof count);
        if (lost_.exchange(false)) {
            lossUntold_ = true;
        }
    }
    bool TakeLoss() { return std::exchange(lossUntold_, false); }

    std::mutex mutex;
    std::vector<std::uint8_t> incoming;  // under mutex

private:
    void Signal() {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t put = write(ready_, &one, sizeof one);
    }

    int ready_;
    std::atomic<bool> lost_{false};
    bool lossUntold_ = false;  // the session's thread only
};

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
    std::span<const std::uint8_t> View(CFakeFarEnd& far) { return View(far.mutex, far.incoming); }

private:
    static constexpr std::size_t kRingRoom = 2047;
    std::vector<std::uint8_t> bytes_;
    std::size_t head_ = 0;
};

template <class FarEnd>
class CFakeLink : public ITransport {
public:
    explicit CFakeLink(std::shared_ptr<FarEnd> far) : far_(std::move(far)) {}
    SerialOpenResult Open(std::int32_t, std::uint32_t, char, int, int, int) override {
        SerialOpenResult result;
        result.device = "/dev/fake";
        result.opened = far_->Open();
        result.openError = result.opened ? 0 : ENOENT;
        return result;
    }
    bool StartWorkers() override { return true; }
    int InputDescriptor() const override { return far_->Descriptor(); }
    void PullInput(bool) override { far_->Pull(); }
    bool TakeDeviceLoss() override { return far_->TakeLoss(); }
    void SendBytes(const std::uint8_t*, int) override {}
    std::span<const std::uint8_t> Received() const override { return received_.View(*far_); }
    void Consume(std::size_t count) override { received_.Consume(count); }
    std::optional<SpeedChangeFailure> SetBaudRate(std::uint32_t) override { return {}; }
    bool WaitUntilWritten(std::chrono::milliseconds) override { return true; }

protected:
    FarEnd& Far() const { return *far_; }

private:
    std::shared_ptr<FarEnd> far_;
    mutable CFakeReceived received_;
};
