#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "serial/LineState.h"
#include "serial/ManualResetEvent.h"
#include "serial/MyPort.h"
#include "serial/PosixDevice.h"
#include "serial/RemoteFault.h"
#include "serial/WriteFailure.h"

// What Open found. The words for the operator are the front end's business: this says what
// failed, with the system's own values.
struct SerialOpenResult {
    // The device is open (also when a configuration step failed afterwards).
    bool opened = false;
    // The device path the port map gave; empty when the number has no device.
    std::string device;
    // When not opened: the errno value of the failed open (DeviceError.h), EMFILE when no event
    // descriptor could be made, or 0 when the number has no device.
    int openError = 0;
    // When a configuration step failed: "WARNING:  <call> Failed with the following error: \n
    // <system text>\nPort: <n>\n", for the "Application Error" box. Empty otherwise.
    std::string configurationFailure;
    // For a remote port (rfc2217://, socket://): what failed, which wait ran out, within what
    // bound, and the system's text (a connect's strerror, the resolver's text, the server's
    // words). device then holds the address.
    // The device is the active system console, which is never opened.
    bool systemConsole = false;
    RemoteFault remoteFault = RemoteFault::None;
    RemoteStep remoteStep = RemoteStep::None;
    long long remoteBoundMs = 0;
    std::string remoteDetail;
};

// The serial port object of one connection to one COM port: it opens and configures the device
// and runs two worker threads. The reader moves every received byte into the receive ring and
// tells the owner (ISerialOwner::PostCommReceived) how many bytes it stored; the writer sends
// the frames SendBytes could not write at once. Each connection uses a new object.
//
// Threads: construction, Open, StartWorkers, SendBytes, TakeReceived, SetBaudRate, PullInput
// and the destructor belong to one thread, the owner's (an update session's thread). The
// owner's PostCommReceived and PostDeviceLost are called on the reader thread, or on the owner's
// own thread (from PullInput) when the owner does the reading.
//
// Failures: a device that cannot be opened (absent, held by another program, no access) makes
// Open say so in its result. A configuration step that fails is named in the result's
// configurationFailure text; the later steps are skipped and the device stays open. Read and
// write failures are traced only. A device that goes away under the reader (hang-up, I/O error,
// end of file) is no longer polled; the object stays usable for teardown, DeviceLost() tells and
// the owner hears of it once.
class CSerialPort : public CMyPort {
public:
    // Room TakeReceived needs at its destination: the ring's worth of bytes and a NUL.
    static constexpr std::uint32_t kTakeDestinationSize = kRingSize + 1;

    CSerialPort();
    // The teardown: stops both workers (flag, wake-up, join; a worker that never started costs
    // nothing) and closes the device.
    ~CSerialPort() override;

    // Opens COM portNumber (through the process port map) exclusively and configures it: reads
    // that never wait, a write time-out of 1000 ms + 10 ms per byte, the given speed, parity
    // letter (N O E M S), data bits and stop bits (1 or 2), RTS raised, hardware flow control
    // as the device had it; then empties both driver queues. Stops the workers of an earlier
    // Open first. Nothing waits for device events, so eventMask cannot fail and is not kept;
    // writeBufferSize is the largest frame SendBytes takes.
    SerialOpenResult Open(ISerialOwner* owner, std::int32_t portNumber, std::uint32_t baudRate,
                          char parity, int dataBits, int stopBits, std::uint32_t eventMask,
                          int writeBufferSize);
    // How received bytes reach the ring.
    enum class Reading {
        ReaderThread,  // a reader thread of the port's own polls the device
        OwnerThread,   // the owner polls InputDescriptor() on its own thread and calls PullInput
    };
    // Starts the reader (unless the owner reads), then the writer. 1 when they run, else 0 (also
    // when Open was never called). Calling it again while they run starts nothing.
    int StartWorkers(Reading reading = Reading::ReaderThread);
    // With Reading::OwnerThread: the descriptor to poll for input (POLLIN), or -1 while nothing
    // can be read (not open, or the device is lost).
    int InputDescriptor() const;
    // With Reading::OwnerThread, on the owner's thread, when the descriptor polled ready:
    // moves the bytes the driver holds into the ring (as far as it has room) and tells the owner
    // as the reader thread would; `hangUpSeen` when poll reported a hang-up or an error.
    void PullInput(bool hangUpSeen);
    // Sends one frame and returns; it does not wait for the line. When the writer is idle and
    // the driver takes the whole frame at once, the frame is written right here (no thread hop:
    // this is the steady path of a transfer). Otherwise the writer takes what is left. A frame
    // waits until the writer has finished the frame before (4000 ms, then on for as long as that
    // write lasts, which its write time-out bounds), so frames go out whole and in the order of
    // the calls. A frame longer than writeBufferSize, or one given before Open, is refused;
    // when no writer was ever started and the frame before still waits, the new one is dropped.
    // Refusals are traced only. A frame that does not go out whole (its write time-out ran out,
    // or the write failed) is a write failure: LastWriteFailure() names it, and every later frame
    // is refused until ClearWriteFailure(). With the owner reading and SetDropEarlyInput(true),
    // what waited in the driver's input queue before a frame the writer finished was whole is
    // dropped at the next PullInput: it came before the frame, so it cannot be its answer.
    void SendBytes(const std::uint8_t* bytes, int length);
    // With Reading::OwnerThread: drop what waited in the driver before a frame the writer held
    // was whole (SendBytes). Off by default: the replies are then taken once the frame is out.
    void SetDropEarlyInput(bool drop) { dropEarlyInput.store(drop); }
    // True while the writer still holds part of a frame.
    bool WriteInProgress() const;
    // Readable (POLLIN) once the writer holds nothing; -1 before Open.
    int WriteDoneDescriptor() const;
    // The frame that did not go out whole, if one did not since the last ClearWriteFailure().
    std::optional<WriteFailure> LastWriteFailure() const;
    void ClearWriteFailure();
    // Copies the unread bytes of the ring to destination (room for kTakeDestinationSize bytes),
    // adds a NUL after them and returns their number (0..2048); received bytes may themselves be
    // 0, the count tells the end.
    std::uint32_t TakeReceived(std::uint8_t* destination);
    // Changes the line speed while the workers run; queued bytes stay. Returns the failure text
    // ("GetCommState()" or "SetCommState()" failed, as Open words it), empty on success.
    std::string SetBaudRate(std::uint32_t baudRate);
    // Waits until the writer has put the frame it holds on the line (or its write time-out
    // ended it), at most `limit`; true when nothing is left to write. A clean stop calls this
    // before the teardown, so that no frame is cut.
    bool WaitUntilWritten(std::chrono::milliseconds limit);

    // True once the reader found the device gone (hang-up, I/O error, end of file).
    bool DeviceLost() const { return deviceLost.load(); }

private:
    friend class CSerialPortTestPeer;

    std::string ConfigureDevice(std::string_view linkSettings);
    std::string CommFailure(std::string_view callName, int error) const;
    void StopWorkers();
    void ReaderLoop();
    void PullDeviceInput(bool hangUpSeen);
    void LoseDevice(std::string_view why);
    void DropEarlyInput();
    std::uint32_t RingRoomToEnd() const;
    void WriterLoop();
    void FlushPending();
    // Writes what it can of the frame at once; returns how many bytes went out.
    std::size_t WriteNow(const std::uint8_t* bytes, std::size_t length);
    void RecordWriteFailure(const WriteFailure& failure);

    std::thread readerThread;
    std::thread writerThread;
    std::unique_ptr<CManualResetEvent> readerStopEvent;
    std::unique_ptr<CManualResetEvent> writerStopEvent;
    CPosixDevice device;
    std::unique_ptr<CManualResetEvent> writeRequestEvent;
    std::unique_ptr<CManualResetEvent> writeDoneEvent;
    std::array<CManualResetEvent*, 2> readerWaitSet{};  // readerStopEvent, pollEvent
    std::array<CManualResetEvent*, 2> writerWaitSet{};  // writerStopEvent, writeRequestEvent
    LineState lineState{};
    std::int32_t portNumber = 0;
    std::vector<std::uint8_t> writeBuffer;
    std::uint32_t pendingLength = 0;
    std::uint32_t pendingHead = 0;  // bytes of that frame written before the writer took the rest
    std::int32_t writeBufferSize = 0;

    // Wakes the reader when TakeReceived made room in a full ring. One per object.
    std::unique_ptr<CManualResetEvent> pollEvent;
    std::atomic<bool> readerWaitingForRoom{false};
    Reading reading_ = Reading::ReaderThread;
    std::atomic<bool> deviceLost{false};

    // Set by the writer (or SendBytes) before writeDoneEvent, read by the owner.
    // Bytes that waited in the driver before the writer's frame was whole (owner reading only);
    // the owner's next pull drops them.
    std::atomic<std::size_t> earlyInput{0};
    std::atomic<bool> dropEarlyInput{false};
    mutable std::mutex writeFailureGuard;
    std::optional<WriteFailure> writeFailure;
};
