#pragma once

#include <pthread.h>
#include <sys/ioctl.h>
#include <time.h>

#include <chrono>
#include <cstdint>

#include "serial/SerialPort.h"

// Reaches into a CSerialPort where a test needs to set up or observe what the public operations
// do not show.
class CSerialPortTestPeer {
public:
    // Puts both ring positions at position (an empty ring there). Only before StartWorkers.
    static void SetRingPositions(CSerialPort& port, std::uint32_t position) {
        port.ringWrite.store(position);
        port.ringRead.store(position);
    }

    // Bytes waiting in the driver's input queue of the port's device, or -1.
    static int BytesQueued(CSerialPort& port) {
        int queued = 0;
        return ioctl(port.device.Descriptor(), FIONREAD, &queued) == 0 ? queued : -1;
    }

    // CPU time the reader thread has used so far; only while it runs.
    static std::chrono::nanoseconds ReaderCpuTime(CSerialPort& port) {
        return ThreadCpuTime(port.readerThread.native_handle());
    }
    static std::chrono::nanoseconds WriterCpuTime(CSerialPort& port) {
        return ThreadCpuTime(port.writerThread.native_handle());
    }

private:
    static std::chrono::nanoseconds ThreadCpuTime(pthread_t thread) {
        clockid_t clock{};
        timespec now{};
        if (pthread_getcpuclockid(thread, &clock) != 0 || clock_gettime(clock, &now) != 0) {
            return std::chrono::nanoseconds::max();
        }
        return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
    }
};
