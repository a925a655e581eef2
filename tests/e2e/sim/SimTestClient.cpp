/*
 * Plays the sending program's side of the line for the simulator tests. The client opens the
 * device non-blocking and waits in poll against a deadline, so a silent simulator ends in a short
 * result or an exception, not in a hanging test. The free functions build probe and block frames
 * on top of CommandFrame, produce repeatable block data and help compare replies and saved files.
 */
#include "SimTestClient.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace {

using Clock = std::chrono::steady_clock;

speed_t SpeedConstant(unsigned baud) {
    switch (baud) {
        case 9600:
            return B9600;
        case 115200:
            return B115200;
        default:
            throw std::invalid_argument("the test client knows 9600 and 115200 only");
    }
}

// A passed deadline gives 0, because poll takes a negative timeout as waiting without end.
// Fractions are cut off: with 0.9 ms left, poll only checks and returns.
int MillisecondsUntil(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left < 0 ? 0 : static_cast<int>(left);
}

}  // namespace

CSimTestClient::CSimTestClient(const std::string& devicePath, unsigned baud) {
    // O_NOCTTY keeps the device from becoming the test program's controlling terminal.
    fd_ = open(devicePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) {
        throw std::runtime_error("open " + devicePath + ": " + std::strerror(errno));
    }
    SetSpeed(baud);
}

CSimTestClient::~CSimTestClient() {
    Close();
}

void CSimTestClient::SetSpeed(unsigned baud) {
    termios modes{};
    if (tcgetattr(fd_, &modes) != 0) {
        throw std::runtime_error(std::string("tcgetattr: ") + std::strerror(errno));
    }
    // Raw mode turns off echo, line editing and CR/LF translation, any of which would change the
    // frames or send bytes back to the simulator.
    cfmakeraw(&modes);
    cfsetspeed(&modes, SpeedConstant(baud));
    if (tcsetattr(fd_, TCSANOW, &modes) != 0) {
        throw std::runtime_error(std::string("tcsetattr: ") + std::strerror(errno));
    }
}

void CSimTestClient::Write(const Bytes& bytes) {
    std::size_t done = 0;
    const Clock::time_point deadline = Clock::now() + kReplyTimeout;
    while (done < bytes.size()) {
        // The kernel may take only part of the bytes, so done marks where the next attempt goes
        // on. A full buffer or an interrupted call leads to the poll below; one deadline covers
        // the whole call.
        const ssize_t count = write(fd_, bytes.data() + done, bytes.size() - done);
        if (count > 0) {
            done += static_cast<std::size_t>(count);
            continue;
        }
        if (count < 0 && errno != EAGAIN && errno != EINTR) {
            throw std::runtime_error(std::string("write: ") + std::strerror(errno));
        }
        pollfd line{fd_, POLLOUT, 0};
        if (poll(&line, 1, MillisecondsUntil(deadline)) == 0) {
            throw std::runtime_error("write: the simulator takes no more bytes");
        }
    }
}

Bytes CSimTestClient::ReadCount(std::size_t count) {
    Bytes bytes;
    const Clock::time_point deadline = Clock::now() + kReplyTimeout;
    while (bytes.size() < count) {
        pollfd line{fd_, POLLIN, 0};
        if (poll(&line, 1, MillisecondsUntil(deadline)) <= 0) {
            break;
        }
        std::uint8_t buffer[4096];
        // Reading no more than is still wanted leaves later bytes in the line for the next call,
        // so a test can read an acknowledgement and then check what follows it.
        const ssize_t got = read(fd_, buffer, std::min(sizeof buffer, count - bytes.size()));
        if (got > 0) {
            bytes.insert(bytes.end(), buffer, buffer + got);
        }
    }
    return bytes;
}

std::vector<Bytes> CSimTestClient::ReadChunks(std::chrono::milliseconds window) {
    std::vector<Bytes> chunks;
    const Clock::time_point deadline = Clock::now() + window;
    while (true) {
        pollfd line{fd_, POLLIN, 0};
        if (poll(&line, 1, MillisecondsUntil(deadline)) <= 0) {
            return chunks;
        }
        std::uint8_t buffer[4096];
        const ssize_t got = read(fd_, buffer, sizeof buffer);
        if (got > 0) {
            chunks.emplace_back(buffer, buffer + got);
        }
    }
}

Bytes CSimTestClient::ReadAll(std::chrono::milliseconds window) {
    Bytes bytes;
    for (const Bytes& chunk : ReadChunks(window)) {
        bytes.insert(bytes.end(), chunk.begin(), chunk.end());
    }
    return bytes;
}

void CSimTestClient::Close() {
    if (fd_ >= 0) {
        close(fd_);
        // Marks the line as closed, so the destructor does nothing after an explicit Close.
        fd_ = -1;
    }
}

Bytes CommandFrame(char classLetter, char idLetter, std::uint8_t recordId, const Bytes& payload) {
    Bytes frame = {'$',
                   '$',
                   static_cast<std::uint8_t>(classLetter),
                   static_cast<std::uint8_t>(idLetter),
                   recordId,
                   static_cast<std::uint8_t>(payload.size())};
    frame.insert(frame.end(), payload.begin(), payload.end());
    std::uint8_t sum = 0;
    // Starts at 2 to leave out "$$" but takes in the length byte. For the probe with record id 24:
    // 53 ^ 53 ^ 18 ^ 02 ^ 31 ^ 36 = 1D.
    for (std::size_t i = 2; i < frame.size(); ++i) {
        sum ^= frame[i];
    }
    frame.push_back(sum);
    frame.push_back(0x0D);
    frame.push_back(0x0A);
    return frame;
}

Bytes ProbeFrame(std::uint8_t recordId) {
    return CommandFrame('S', 'S', recordId, {0x31, 0x36});
}

Bytes BlockFrame(std::uint8_t recordId, std::uint8_t reachedHigh, std::uint32_t address,
                 const Bytes& data) {
    // With 128 data bytes the payload is 133 bytes and the whole frame 142. Only the low 16 bits
    // of the address are sent: 256 becomes 01 00.
    Bytes payload = {0, 0, reachedHigh, static_cast<std::uint8_t>(address >> 8),
                     static_cast<std::uint8_t>(address)};
    payload.insert(payload.end(), data.begin(), data.end());
    return CommandFrame('S', 'X', recordId, payload);
}

Bytes BlockData(std::uint32_t seed) {
    Bytes data(128);
    // A linear congruential generator whose unsigned arithmetic wraps, so a seed gives the same
    // bytes in each run. The bytes are taken from bit 16 upwards because the lowest bits of such a
    // generator repeat after few steps.
    std::uint32_t state = seed * 2654435761U + 1;
    for (std::uint8_t& byte : data) {
        state = state * 1103515245U + 12345U;
        byte = static_cast<std::uint8_t>(state >> 16);
    }
    return data;
}

Bytes ReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}
