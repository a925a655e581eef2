#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "serial/LineState.h"
#include "serial/LinkFailure.h"
#include "serial/OpenResult.h"
#include "serial/PosixDevice.h"
#include "serial/WriteFailure.h"
#include "serial/transport/FrameWriter.h"
#include "serial/transport/ReceiveRing.h"

// The serial port object of one connection to one terminal device: it opens and configures the
// device, reads it when its owner asks, and runs one worker thread, the writer (FrameWriter.h),
// for the frames the driver would not take at once. Each connection uses a new object.
//
// Reading: the owner polls InputDescriptor() on its own thread and calls PullInput, which reads
// the driver's input straight into the receive ring (ReceiveRing.h); the owner then takes the
// bytes from Received() and Consume()s what it used. There is no reader thread: one thread hop less
// for every acknowledgement, and an idle port costs nothing.
//
// Threads: everything belongs to the owner's thread (an update session's), except the writer's
// own work.
//
// Failures: a device that cannot be opened (absent, held by another program, no access) makes
// Open say so in its result. A configuration step that fails is named in the result's
// configurationFault; the later steps are skipped and the device stays open. Read
// failures are traced only. A device that goes away (hang-up, I/O error, end of file) is no
// longer polled; the object stays usable for teardown, and TakeDeviceLoss() tells the owner once.
class CSerialPort {
public:
    CSerialPort();
    // The teardown: stops the writer (a frame it holds is cut) and closes the device.
    ~CSerialPort();
    CSerialPort(const CSerialPort&) = delete;
    CSerialPort& operator=(const CSerialPort&) = delete;

    // Opens devicePath (COM portNumber's device, the number naming the port in traces and
    // failure texts) exclusively and configures it: reads that never wait, a write time-out of
    // 1000 ms + 10 ms per byte, the given speed, parity letter (N O E M S), data bits and stop
    // bits (1 or 2), RTS raised, hardware flow control as the device had it; then empties both
    // driver queues. Stops the writer of an earlier Open first. writeBufferSize is the largest
    // frame SendBytes takes.
    SerialOpenResult Open(std::int32_t portNumber, const std::string& devicePath,
                          std::uint32_t baudRate, char parity, int dataBits, int stopBits,
                          int writeBufferSize);
    // Starts the writer. True when it runs, false when not (also when Open was never called).
    // Calling it again while it runs starts nothing.
    bool StartWorkers();
    // The descriptor to poll for input (POLLIN), or -1 while nothing can be read (not open, or
    // the device is lost).
    int InputDescriptor() const;
    // When the descriptor polled ready: reads what the driver holds into the ring (as far as it
    // has room; the rest stays in the driver); `hangUpSeen` when poll reported a hang-up or an
    // error.
    void PullInput(bool hangUpSeen);
    // The unread received bytes, as far as they run without a wrap (the rest comes after
    // Consume); valid until the next PullInput or Consume.
    std::span<const std::uint8_t> Received() const { return ring_.Unread(); }
    // The first count bytes of Received() are used.
    void Consume(std::size_t count) { ring_.Consume(count); }

    // Sends one frame and returns; it does not wait for the line. When the writer is idle and
    // the driver takes the whole frame at once, the frame is written right here (no thread hop:
    // this is the steady path of a transfer). Otherwise the writer takes what is left. A frame
    // waits until the writer has finished the frame before (4000 ms, then on for as long as that
    // write lasts, which its write time-out bounds), so frames go out whole and in the order of
    // the calls. A frame longer than writeBufferSize, or one given before Open, is refused;
    // when no writer was ever started and the frame before still waits, the new one is dropped.
    // Refusals are traced only. A frame that does not go out whole (its write time-out ran out,
    // or the write failed) is a write failure: LastWriteFailure() names it, and every later frame
    // is refused until ClearWriteFailure(). With SetDropEarlyInput(true), what waited in the
    // driver's input queue before a frame the writer finished was whole is dropped at the next
    // PullInput: it came before the frame, so it cannot be its answer.
    void SendBytes(const std::uint8_t* bytes, int length);
    // Off by default: the replies are then taken once the frame is out.
    void SetDropEarlyInput(bool drop) { writer_.SetCountEarlyInput(drop); }
    // True while the writer still holds part of a frame.
    bool WriteInProgress() const { return writer_.Prepared() && !writer_.Idle(); }
    // Readable (POLLIN) once the writer holds nothing; -1 before Open.
    int WriteDoneDescriptor() const { return writer_.IdleDescriptor(); }
    // The frame that did not go out whole, if one did not since the last ClearWriteFailure().
    std::optional<WriteFailure> LastWriteFailure() const { return writer_.Failure(); }
    void ClearWriteFailure() { writer_.ClearFailure(); }
    // Changes the line speed while the writer runs; queued bytes stay. Returns the step that
    // failed (reading or writing the line state), none on success.
    std::optional<DeviceStepFailure> SetBaudRate(std::uint32_t baudRate);
    // Waits until the writer has put the frame it holds on the line (or its write time-out
    // ended it), at most `limit`; true when nothing is left to write. A clean stop calls this
    // before the teardown, so that no frame is cut.
    bool WaitUntilWritten(std::chrono::milliseconds limit);

    // True once a read found the device gone (hang-up, I/O error, end of file).
    bool DeviceLost() const { return deviceLost_; }
    // True once after a read found the device gone; the owner then ends the connection.
    bool TakeDeviceLoss() { return std::exchange(lossUntold_, false); }

private:
    friend class CSerialPortTestPeer;

    std::optional<DeviceStepFailure> ConfigureDevice(std::uint32_t baudRate, char parity,
                                                     int dataBits, int stopBits);
    DeviceStepFailure StepFailed(DeviceStep step, int error) const;
    void LoseDevice(std::string_view why);
    void DropEarlyInput();
    // Writes what the driver takes of the frame at once; returns how many bytes went out.
    std::size_t WriteNow(const std::uint8_t* bytes, std::size_t length);

    CPosixDevice device_;
    CFrameWriter writer_{device_};
    CReceiveRing ring_;
    LineState lineState_{};
    std::int32_t portNumber_ = 0;
    std::int32_t writeBufferSize_ = 0;
    bool deviceLost_ = false;
    bool lossUntold_ = false;
};
