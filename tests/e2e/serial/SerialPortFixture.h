#pragma once
// The serial port on a pseudo-terminal: the far end, the port map that names it COM3, and the
// failure log; pulls and takes received bytes as a session does.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "FailureLog.h"
#include "PseudoTerminal.h"
#include "SerialPortTestPeer.h"
#include "serial/PortMap.h"
#include "serial/ports/PortProbe.h"
#include "serial/transport/SerialPort.h"
#include "serial/transport/TransportFactory.h"

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

constexpr std::int32_t kCom = 3;
constexpr int kWriteBufferSize = 512;
constexpr auto kLimit = 5000ms;
// Far more than an idle writer may use in a second of waiting; a spinning one uses nearly all
// of it.
constexpr auto kIdleCpuBudget = 50ms;
// Longer than the 4000 ms SendBytes waits for the frame before, shorter than a stalled frame's
// write time-out (1000 ms + 10 ms per byte).
constexpr auto kFarEndSilence = 4500ms;

inline Bytes Pattern(std::size_t length, std::uint8_t seed) {
    Bytes bytes(length);
    for (std::size_t i = 0; i < length; ++i) {
        bytes[i] = static_cast<std::uint8_t>(seed + i * 7 + i / 251);
    }
    return bytes;
}

class SerialPortTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(far.IsOpen());
        ports.SetConfigured({{kCom, far.SlavePath()}});
    }

    int OpenStandard(CSerialPort& port) {
        return failures.Opened(port.Open(kCom, far.SlavePath(), 9600, 'N', 8, 1, kWriteBufferSize));
    }

    void Send(CSerialPort& port, const Bytes& bytes) {
        port.SendBytes(bytes.data(), static_cast<int>(bytes.size()));
    }

    // Pulls and takes received bytes, as a session does, until count bytes are in or limit
    // passed.
    Bytes TakeAll(CSerialPort& port, std::size_t count, std::chrono::milliseconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        Bytes got;
        while (got.size() < count && std::chrono::steady_clock::now() < deadline) {
            CSerialPortTestPeer::PullWhenReady(port, 50ms);
            const Bytes taken = CSerialPortTestPeer::TakeUnread(port);
            got.insert(got.end(), taken.begin(), taken.end());
        }
        return got;
    }

    CPseudoTerminal far;
    CPortMap ports;
    CFailureLog failures;
};
