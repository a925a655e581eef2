#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#include "serial/LineState.h"
#include "serial/LowLatency.h"

// One open serial device on a POSIX system, held exclusively.
//
// Every call returns 0 on success or the errno value that the failed system call left
// (DeviceError.h says what it means); nothing throws. The descriptor is non-blocking: reads take
// only bytes already queued, writes are bounded by a deadline.
//
// A USB adapter's driver is put into low-latency mode while the device is open (LowLatency.h),
// so that short replies are not held back by the adapter's latency timer; Close puts the mode
// back as it was. A driver without the mode is left as it is.
//
// Threads: OpenExclusive, Close, the line settings and Purge belong to the thread that owns the
// object (an update session's thread), as do BytesWaiting and ReadQueued; WriteAll runs on one
// other thread (the writer) and WriteQueued on the owner's thread, never
// both at once; the owner closes the device only when the writer has stopped.
class CPosixDevice {
public:
    struct Transfer {
        std::size_t count = 0;   // bytes moved
        int error = 0;           // errno value of the call that stopped the transfer, or 0
        bool endOfFile = false;  // a read found the device hung up (nothing more will come)
    };

    // What CheckOpen found out about a device, without changing anything on it.
    struct OpenCheck {
        // 0 when this program could open and lock the device as OpenExclusive does; otherwise
        // the errno value that stopped it (DeviceError.h). EBUSY also when another program
        // holds the terminal in exclusive use and only our privilege let the open through.
        int error = 0;
        // The driver answered TIOCGSERIAL: OpenExclusive will try low latency on it.
        bool driverHasSerialInfo = false;
        // The driver is in low-latency mode already (someone set it).
        bool lowLatencyOn = false;
    };

    // driver: the two serial-driver requests behind low latency (tests pass a recording one).
    explicit CPosixDevice(ISerialDriverRequests& driver = RealSerialDriverRequests())
        : lowLatency(driver) {}
    ~CPosixDevice();
    CPosixDevice(const CPosixDevice&) = delete;
    CPosixDevice& operator=(const CPosixDevice&) = delete;

    // Opens path for reading and writing without becoming its controlling terminal, then takes
    // an exclusive lock on it (flock) and asks the terminal for exclusive use (TIOCEXCL). A
    // device that another program holds is refused: its lock is taken (EWOULDBLOCK) or the
    // terminal is in exclusive use (EBUSY). A path that is no terminal is refused (ENOTTY).
    // Then low latency is set where the driver has it; a driver without it, or one that refuses,
    // does not fail the open (LowLatencyState tells, and the trace says which, under tracePort).
    int OpenExclusive(const std::string& path, std::int32_t tracePort = 0);
    // Puts low latency back as the open found it, gives up exclusive use and closes; harmless
    // when not open. A device that went away is closed all the same.
    void Close();
    // What the last OpenExclusive did about low latency (NotTried while closed after Close).
    LowLatencyOutcome LowLatencyState() const { return lowLatency.Outcome(); }

    // Opens path the way OpenExclusive does, takes and gives back the lock, reads the driver's
    // serial settings, and closes: no line setting, no exclusive use, no low latency, so a port
    // that is looked at stays as it was. For the port inspection; any thread may call it, but
    // never on a device this object holds open. driver: as for the constructor.
    static OpenCheck CheckOpen(const std::string& path,
                               ISerialDriverRequests& driver = RealSerialDriverRequests());
    bool IsOpen() const { return descriptor >= 0; }
    int Descriptor() const { return descriptor; }

    // Reads return at once with what is queued (VMIN 0, VTIME 0).
    int MakeReadsNonBlocking();
    // Reads the line settings and the exact speed into state; state changes only on success.
    // rtsControl tells what the device has: handshake under hardware flow control, else
    // whether RTS is up (a pseudo-terminal, which has no modem lines, reports it down).
    int ReadLineState(LineState& state);
    // Puts state on the line (ComposeTermios), then the speed (through BOTHER when it is not a
    // standard one), then RTS: raised for kRtsControlEnable, lowered for kRtsControlDisable. A
    // device without modem lines (a pseudo-terminal: ENOTTY, EINVAL) is not a failure.
    int WriteLineState(const LineState& state);
    // Number of bytes queued in the driver's input queue (FIONREAD).
    int BytesWaiting(std::size_t& count);
    // Reads at most limit queued bytes; never waits for the line. A hung-up device gives
    // endOfFile; nothing queued gives error EAGAIN.
    Transfer ReadQueued(std::uint8_t* destination, std::size_t limit);
    // Writes all length bytes, waiting (poll for POLLOUT) while the driver's queue is full.
    // Stops with ETIMEDOUT at deadline, with ECANCELED as soon as cancelFd becomes readable (pass
    // -1 for none), or with the error of a failed write; count tells how much went out.
    // inputBeforeLastWrite, when given, receives the number of bytes that waited in the input
    // queue just before the last write call began: they came before the bytes were whole on the
    // line, so none of them can answer them.
    Transfer WriteAll(const std::uint8_t* bytes, std::size_t length,
                      std::chrono::steady_clock::time_point deadline, int cancelFd,
                      std::size_t* inputBeforeLastWrite = nullptr);
    // Writes what the driver's queue takes right now and returns at once; count tells how much
    // went out, error why the rest did not (EAGAIN: the queue is full).
    Transfer WriteQueued(const std::uint8_t* bytes, std::size_t length);
    // Empties both driver queues (tcflush TCIOFLUSH).
    int Purge();

private:
    int descriptor = -1;
    CLowLatency lowLatency;
    std::string openPath;
    std::int32_t tracePortNumber = 0;
};
