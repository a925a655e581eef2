#include "serial/transport/FrameWriter.h"

#include <poll.h>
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

// Waits for the descriptor to turn readable, at most `limit` (negative: without end).
void AwaitReadable(int descriptor, std::chrono::milliseconds limit) {
    const bool endless = limit.count() < 0;
    const Clock::time_point deadline = Clock::now() + (endless ? Clock::duration{} : limit);
    for (;;) {
        int timeout = -1;
        if (!endless) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
            timeout = static_cast<int>(std::max<long long>(0, left.count()));
        }
        pollfd entry{descriptor, POLLIN, 0};
        if (::poll(&entry, 1, timeout) >= 0 || errno != EINTR) {
            return;
        }
    }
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
    Stop();
    CloseDescriptors();
    portNumber_ = portNumber;
    buffer_.assign(bufferSize, 0);
    pendingLength_ = 0;
    pendingHead_ = 0;
    earlyInput_.store(0);
    requested_.store(false);
    stopping_.store(false);
    ClearFailure();
    idleFd_ = eventfd(1, EFD_CLOEXEC | EFD_NONBLOCK);
    wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    idle_.store(true);
    return Prepared();
}

void CFrameWriter::CloseDescriptors() {
    for (int* descriptor : {&idleFd_, &wakeFd_}) {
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
    stopping_.store(true, std::memory_order_release);
    AddToCounter(wakeFd_);
    thread_.join();
}

void CFrameWriter::Hand(const std::uint8_t* rest, std::size_t length, std::size_t head) {
    if (length > 0) {
        std::memcpy(buffer_.data(), rest, length);
    }
    pendingLength_ = length;
    pendingHead_ = head;
    EnterBusy();
    requested_.store(true, std::memory_order_release);
    AddToCounter(wakeFd_);
}

bool CFrameWriter::Idle() const {
    return idle_.load(std::memory_order_acquire);
}

bool CFrameWriter::WaitIdle(std::chrono::milliseconds limit) {
    const Clock::time_point deadline = Clock::now() + std::max(limit, std::chrono::milliseconds{0});
    while (!Idle()) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            return false;
        }
        // The descriptor turns readable a moment before the flag: the wait goes round again.
        AwaitReadable(idleFd_, left);
    }
    return true;
}

void CFrameWriter::EnterBusy() {
    // Only while idle, so the writer thread is not about to raise the counter.
    idle_.store(false, std::memory_order_relaxed);
    EmptyCounter(idleFd_);
}

void CFrameWriter::LeaveBusy() {
    // The counter first: once the owner sees the flag it may hand over the next frame and empty
    // the counter, which must not be raised behind it.
    AddToCounter(idleFd_);
    idle_.store(true, std::memory_order_release);
}

void CFrameWriter::Loop() {
    for (;;) {
        AwaitReadable(wakeFd_, std::chrono::milliseconds{-1});
        if (stopping_.load(std::memory_order_acquire)) {
            return;
        }
        // A stop that comes from here on leaves the counter raised, so the write sees it.
        EmptyCounter(wakeFd_);
        if (stopping_.load(std::memory_order_acquire)) {
            return;
        }
        if (requested_.exchange(false, std::memory_order_acquire)) {
            Flush();
            LeaveBusy();
        }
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
        device_.WriteAll(buffer_.data(), length, Clock::now() + limit, wakeFd_,
                         countEarlyInput ? &inputBefore : nullptr);
    if (countEarlyInput && sent.count == length) {
        earlyInput_.store(inputBefore);
    }
    if (sent.count > 0) {
        TraceSerialChunk(portNumber_, "write", buffer_.data(), sent.count);
    }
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
    std::lock_guard hold(failureGuard_);
    if (!failure_) {
        failure_ = failure;
    }
}

std::optional<WriteFailure> CFrameWriter::Failure() const {
    std::lock_guard hold(failureGuard_);
    return failure_;
}

void CFrameWriter::ClearFailure() {
    std::lock_guard hold(failureGuard_);
    failure_.reset();
}
