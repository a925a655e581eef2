/*
 * Writes one frame at a time to the device on a thread of its own, so that the caller need not
 * wait for the line. Prepare sets up the buffer and two event counters, Start runs Loop, and Hand
 * copies in the bytes and wakes it; Loop then calls Flush without the lock and reports idle again.
 * The guard covers the flags and the failure, while the idle state decides whether the owner or
 * the thread may use the buffer and the pending fields. After Stop, Prepare must run before Start,
 * because stopping_ stays set.
 */
#include "serial/FrameWriter.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>

#include "serial/DeviceError.h"
#include "serial/LineState.h"
#include "serial/SerialTrace.h"

namespace {

using Clock = std::chrono::steady_clock;

void AddToCounter(int descriptor) {
    const std::uint64_t one = 1;
    ssize_t written = -1;
    do {
        written = write(descriptor, &one, sizeof one);
    } while (written < 0 && errno == EINTR);
}

void EmptyCounter(int descriptor) {
    std::uint64_t count = 0;
    ssize_t got = -1;
    do {
        got = read(descriptor, &count, sizeof count);
    } while (got < 0 && errno == EINTR);
}

}  // namespace

CFrameWriter::~CFrameWriter() {
    Stop();
    CloseDescriptors();
}

bool CFrameWriter::Prepare(std::int32_t portNumber, std::size_t bufferSize) {
    // The thread is joined first, since Loop could still be using the buffer, the pending fields
    // and the descriptors that change below.
    Stop();
    CloseDescriptors();
    portNumber_ = portNumber;
    buffer_.assign(bufferSize, 0);
    pendingLength_ = 0;
    pendingHead_ = 0;
    earlyInput_.store(0);
    std::lock_guard hold(guard_);
    requested_ = false;
    stopping_ = false;
    failure_.reset();
    failed_.store(false);
    // Starts at 1 to match idle_ being true: the descriptor is readable while the writer is idle,
    // so it can be polled.
    idleFd_ = eventfd(1, EFD_CLOEXEC | EFD_NONBLOCK);
    stopFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    idle_.store(true);
    return Prepared();
}

void CFrameWriter::CloseDescriptors() {
    for (int* descriptor : {&idleFd_, &stopFd_}) {
        if (*descriptor >= 0) {
            close(*descriptor);
            *descriptor = -1;
        }
    }
}

bool CFrameWriter::Start() {
    if (!Prepared()) {
        return false;
    }
    if (Running()) {
        return true;
    }
    try {
        thread_ = std::thread(&CFrameWriter::Loop, this);
    } catch (const std::system_error& error) {
        TraceSerialNote(portNumber_, std::string("writer thread not started: ") + error.what());
        return false;
    }
    return true;
}

void CFrameWriter::Stop() {
    if (!thread_.joinable()) {
        return;
    }
    {
        std::lock_guard hold(guard_);
        stopping_ = true;
        // The notification below wakes a Loop that waits for work; this counter is for one inside
        // Flush, which hands stopFd_ to WriteAll.
        AddToCounter(stopFd_);
    }
    changed_.notify_all();
    thread_.join();
}

// The writer must be idle, and length must fit the size given to Prepare. The bytes are copied
// before guard_ is taken; setting requested_ under it makes them visible to Loop.
void CFrameWriter::Hand(const std::uint8_t* rest, std::size_t length, std::size_t head) {
    if (length > 0) {
        std::memcpy(buffer_.data(), rest, length);
    }
    pendingLength_ = length;
    pendingHead_ = head;
    {
        std::lock_guard hold(guard_);
        SetIdle(false);
        requested_ = true;
    }
    changed_.notify_all();
}

bool CFrameWriter::Idle() const {
    return idle_.load(std::memory_order_acquire);
}

bool CFrameWriter::WaitIdle(std::chrono::milliseconds limit) {
    if (Idle()) {
        return true;
    }
    std::unique_lock hold(guard_);
    return changed_.wait_for(hold, limit, [this] { return Idle(); });
}

// Called with guard_ held. Acting only on a change keeps the counter at 0 or 1, in step with
// idle_.
void CFrameWriter::SetIdle(bool idle) {
    if (idle_.load(std::memory_order_relaxed) == idle) {
        return;
    }
    idle_.store(idle, std::memory_order_release);
    if (idle) {
        AddToCounter(idleFd_);
    } else {
        EmptyCounter(idleFd_);
    }
}

void CFrameWriter::Loop() {
    std::unique_lock hold(guard_);
    for (;;) {
        changed_.wait(hold, [this] { return requested_ || stopping_; });
        // Stopping goes before a waiting request: a frame not yet picked up is not written, and
        // the writer does not turn idle.
        if (stopping_) {
            return;
        }
        requested_ = false;
        hold.unlock();
        Flush();
        hold.lock();
        // Flush has recorded any failure by now, so whoever sees the writer idle can also see how
        // its frame ended.
        SetIdle(true);
        changed_.notify_all();
    }
}

void CFrameWriter::Flush() {
    const std::size_t length = pendingLength_;
    const auto limit = kWriteTimeoutBase + kWriteTimeoutPerByte * static_cast<int>(length);
    // The owner reads input only between its polls, so input waits in the driver while the
    // writer holds a frame: what waited there before the frame's last bytes went out came
    // before the frame was whole, and cannot be its answer (a receiver's replies running ahead
    // of what it has read).
    std::size_t inputBefore = 0;
    const bool countEarlyInput = countEarlyInput_.load();
    const CPosixDevice::Transfer sent =
        device_.WriteAll(buffer_.data(), length, Clock::now() + limit, stopFd_,
                         countEarlyInput ? &inputBefore : nullptr);
    if (countEarlyInput && sent.count == length) {
        earlyInput_.store(inputBefore);
    }
    if (sent.count > 0) {
        TraceSerialChunk(portNumber_, "write", buffer_.data(), sent.count);
    }
    // Counts cover the whole frame: with a head of 10 and 50 bytes handed over, a stop after 20 is
    // recorded as 30 of 60. A short write without an error code counts as ETIMEDOUT.
    if (sent.count < length) {
        // The prefix in the writer's hands is part of a frame whose head may already be on the
        // line: the frame is cut whatever stopped the write.
        RecordFailure({pendingHead_ + sent.count, pendingHead_ + length,
                       std::chrono::duration_cast<std::chrono::milliseconds>(limit),
                       sent.error != 0 ? sent.error : ETIMEDOUT});
    }
    std::fill(buffer_.begin(), buffer_.end(), std::uint8_t{0});
}

void CFrameWriter::RecordFailure(const WriteFailure& failure) {
    TraceSerialNote(portNumber_, "write stopped after " + std::to_string(failure.written) + " of " +
                                     std::to_string(failure.length) + " bytes (bound " +
                                     std::to_string(failure.bound.count()) + " ms): " +
                                     DeviceErrorText(failure.error) + "; nothing more is sent");
    std::lock_guard hold(guard_);
    // The first failure is kept until ClearFailure or Prepare; later ones are only traced.
    if (!failure_) {
        failure_ = failure;
        failed_.store(true, std::memory_order_release);
    }
}

std::optional<WriteFailure> CFrameWriter::Failure() const {
    if (!failed_.load(std::memory_order_acquire)) {
        return std::nullopt;
    }
    std::lock_guard hold(guard_);
    return failure_;
}

void CFrameWriter::ClearFailure() {
    std::lock_guard hold(guard_);
    failure_.reset();
    failed_.store(false, std::memory_order_release);
}
