#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

#include "serial/LineState.h"
#include "serial/ManualResetEvent.h"
#include "serial/MyPort.h"
#include "serial/PosixDevice.h"

// The serial port object of one connection to one COM port: it opens and configures the device
// and runs two worker threads. The reader moves every received byte into the receive ring and
// tells the owner (ISerialOwner::PostCommReceived) how many bytes it stored; the writer sends
// the frame handed to SendBytes. Each connection uses a new object.
//
// Threads: construction, Open, StartWorkers, SendBytes, TakeReceived, SetBaudRate and the
// destructor belong to one thread, the user-interface thread. The owner's PostCommReceived is
// called on the reader thread; ShowCommFailure on the user-interface thread, from Open and
// SetBaudRate.
//
// Failures: a device that cannot be opened (absent, held by another program, no access) makes
// Open return 0 and shows nothing. A configuration step that fails is shown to the operator
// through ShowCommFailure with the text "WARNING:  <call> Failed with the following error: \n
// <system text>\nPort: <n>\n"; the later steps are skipped and Open still returns 1. Read and
// write failures are not reported. A device that goes away under the reader (hang-up, I/O error,
// end of file) is no longer polled; the object stays usable for teardown and DeviceLost() tells.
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
    // Open first. Returns 1 when the device was opened (also after a configuration failure was
    // shown), 0 when it could not be opened. eventMask is only recorded; writeBufferSize is the
    // largest frame SendBytes takes.
    int Open(ISerialOwner* owner, std::int32_t portNumber, std::uint32_t baudRate, char parity,
             int dataBits, int stopBits, std::uint32_t eventMask, int writeBufferSize);
    // Starts the reader, then, if it started, the writer. 1 when both run, else 0 (also when
    // Open was never called). Calling it again while they run starts nothing.
    int StartWorkers();
    // Hands one frame to the writer and returns; it does not wait for the line. It first waits
    // until the writer has finished the frame before (4000 ms, then on for as long as that
    // write lasts, which its write time-out bounds), so frames go out whole and in the order of
    // the calls. A frame longer than writeBufferSize, or one given before Open, is refused;
    // when no writer was ever started and the frame before still waits, the new one is dropped.
    // Refusals are traced only.
    void SendBytes(const std::uint8_t* bytes, int length);
    // Copies the unread bytes of the ring to destination (room for kTakeDestinationSize bytes),
    // adds a NUL after them and returns their number (0..2048); received bytes may themselves be
    // 0, the count tells the end.
    std::uint32_t TakeReceived(std::uint8_t* destination);
    // Changes the line speed while the workers run; queued bytes stay. A failure is shown
    // ("GetCommState()" or "SetCommState()"); after a failed write lineState keeps the new speed.
    void SetBaudRate(std::uint32_t baudRate);

    // True once the reader found the device gone (hang-up, I/O error, end of file).
    bool DeviceLost() const { return deviceLost.load(); }

private:
    friend class CSerialPortTestPeer;

    void ConfigureDevice(std::string_view linkSettings);
    void ReportCommFailure(std::string_view callName, int error);
    void StopWorkers();
    void ReaderLoop();
    void PullDeviceInput(bool hangUpSeen);
    void LoseDevice(std::string_view why);
    std::uint32_t RingRoomToEnd() const;
    void WriterLoop();
    void FlushPending();

    std::thread readerThread;
    std::thread writerThread;
    std::recursive_mutex lock;
    std::unique_ptr<CManualResetEvent> readerStopEvent;
    std::unique_ptr<CManualResetEvent> writerStopEvent;
    CPosixDevice device;
    std::unique_ptr<CManualResetEvent> writeRequestEvent;
    std::unique_ptr<CManualResetEvent> writeDoneEvent;
    std::array<CManualResetEvent*, 2> readerWaitSet{};  // readerStopEvent, pollEvent
    std::array<CManualResetEvent*, 2> writerWaitSet{};  // writerStopEvent, writeRequestEvent
    CommTimeouts timeouts{};
    LineState lineState{};
    std::int32_t portNumber = 0;
    std::vector<std::uint8_t> writeBuffer;
    std::uint32_t pendingLength = 0;
    std::uint32_t eventMask = 0;
    std::int32_t writeBufferSize = 0;

    // Wakes the reader when TakeReceived made room in a full ring. One per object.
    std::unique_ptr<CManualResetEvent> pollEvent;
    std::atomic<bool> readerWaitingForRoom{false};
    std::atomic<bool> deviceLost{false};
};
