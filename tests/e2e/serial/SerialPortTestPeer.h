#pragma once

#include <poll.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <time.h>

#include <chrono>
#include <cstdint>
#include <vector>

#include "serial/transport/SerialPort.h"

// Reaches into a CSerialPort where a test needs to set up or observe what the public operations
// do not show, and reads it the way its owner (a session) does.
class CSerialPortTestPeer {
public:
    // Puts both ring positions at position (an empty ring there).
    static void SetRingPositions(CSerialPort& port, std::uint32_t position) {
        port.ring_.Restart(position);
    }

    // Bytes waiting in the driver's input queue of the port's device, or -1.
    static int BytesQueued(CSerialPort& port) {
        int queued = 0;
        return ioctl(port.device_.Descriptor(), FIONREAD, &queued) == 0 ? queued : -1;
    }

    // CPU time the writer thread has used so far; only while it runs.
    static std::chrono::nanoseconds WriterCpuTime(CSerialPort& port) {
        clockid_t clock{};
        timespec now{};
        if (pthread_getcpuclockid(port.writer_.thread_.native_handle(), &clock) != 0 ||
            clock_gettime(clock, &now) != 0) {
            return std::chrono::nanoseconds::max();
        }
        return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
    }

    // As the session's loop: waits at most `limit` for the input descriptor, and pulls when it
    // polled ready.
    static void PullWhenReady(CSerialPort& port, std::chrono::milliseconds limit) {
        pollfd entry{port.InputDescriptor(), POLLIN, 0};
        if (entry.fd >= 0 && poll(&entry, 1, static_cast<int>(limit.count())) > 0) {
            port.PullInput((entry.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0);
        }
    }

    // Everything the ring holds unread, in order, taken out of it.
    static std::vector<std::uint8_t> TakeUnread(CSerialPort& port) {
        std::vector<std::uint8_t> taken;
        for (auto run = port.Received(); !run.empty(); run = port.Received()) {
            taken.insert(taken.end(), run.begin(), run.end());
            port.Consume(run.size());
        }
        return taken;
    }
};
