#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "serial/PosixDevice.h"
#include "serial/WriteFailure.h"

// The writer thread of a local terminal: it puts on the line the rest of a frame that the
// driver would not take at once, so that the owner's thread never waits for the line.
//
// It holds at most one frame. The owner hands one over only while the writer is idle (Idle(),
// WaitIdle), and polls IdleDescriptor() to learn when it is done with it. A frame that does not
// go out whole within its write time-out (1000 ms + 10 ms per byte), or whose write fails, is a
// write failure (Failure()) until the owner clears it.
//
// Every wait is a poll on one of two descriptors, nothing else: the owner (its session's poll,
// WaitIdle) waits on the idle descriptor, readable while the writer is idle; the writer thread
// waits on the wake descriptor, which a hand-over or a stop makes readable (a stop also cuts
// short a write that waits for the line, since only a stop can come while a frame is written).
// Beside the descriptors, atomic flags carry the hand-over itself (a descriptor's counter
// orders nothing in memory): the owner fills the buffer before it raises `requested_`, the
// writer empties it before it raises `idle_`. Idle() reads the flag without a system call: the
// owner asks it several times for every block it sends.
//
// Threads: Prepare, Start, Stop and Hand belong to the owner's thread; Idle, WaitIdle,
// Failure and TakeEarlyInput may be called from it while the writer runs.
class CFrameWriter {
public:
    explicit CFrameWriter(CPosixDevice& device) : device_(device) {}
    ~CFrameWriter();
    CFrameWriter(const CFrameWriter&) = delete;
    CFrameWriter& operator=(const CFrameWriter&) = delete;

    // Stops a writer that runs, then makes the descriptors and room for frames of up to
    // bufferSize bytes; idle, no failure. False when no descriptor could be had.
    bool Prepare(std::int32_t portNumber, std::size_t bufferSize);
    bool Prepared() const { return idleFd_ >= 0 && wakeFd_ >= 0; }
    // Starts the thread; false when it could not start. A frame handed over before it starts
    // goes out then.
    bool Start();
    bool Running() const { return thread_.joinable(); }
    // Cuts short the write in progress (a write failure) and ends the thread.
    void Stop();

    // Hands over the rest of a frame: `length` bytes, after `head` bytes of it that went out
    // already. Only while idle.
    void Hand(const std::uint8_t* rest, std::size_t length, std::size_t head);
    bool Idle() const;
    // Waits until the writer is idle, at most `limit`; true when it is.
    bool WaitIdle(std::chrono::milliseconds limit);
    // Readable (POLLIN) while the writer is idle; -1 before Prepare.
    int IdleDescriptor() const { return idleFd_; }

    // Counts what waits in the driver's input queue just before a frame's last bytes go out:
    // it came before the frame was whole. TakeEarlyInput hands the count over once.
    void SetCountEarlyInput(bool count) { countEarlyInput_.store(count); }
    std::size_t TakeEarlyInput() { return earlyInput_.exchange(0); }

    std::optional<WriteFailure> Failure() const;
    void ClearFailure();

private:
    friend class CSerialPortTestPeer;

    void Loop();
    void Flush();
    void RecordFailure(const WriteFailure& failure);
    // Owner's thread: the writer is busy from now on. The writer thread: it is idle again.
    void EnterBusy();
    void LeaveBusy();
    void CloseDescriptors();

    CPosixDevice& device_;
    std::int32_t portNumber_ = 0;
    std::thread thread_;

    // Released by the owner, acquired by the thread: a frame waits in the buffer.
    std::atomic<bool> requested_{false};
    std::atomic<bool> stopping_{false};
    // Released by the thread, acquired by the owner: the buffer is the owner's again, and a
    // failure of the frame is recorded.
    std::atomic<bool> idle_{true};
    mutable std::mutex failureGuard_;  // the writer records, the owner reads and clears
    std::optional<WriteFailure> failure_;
    int idleFd_ = -1;  // eventfd: its counter is 1 exactly while idle_
    int wakeFd_ = -1;  // eventfd: written by Hand and by Stop

    // The frame's rest; the owner writes it only while idle, the thread reads it only while not.
    std::vector<std::uint8_t> buffer_;
    std::size_t pendingLength_ = 0;
    std::size_t pendingHead_ = 0;

    std::atomic<bool> countEarlyInput_{false};
    std::atomic<std::size_t> earlyInput_{0};
};
