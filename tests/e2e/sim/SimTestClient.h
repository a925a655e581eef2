#pragma once
// The program's side of the line, as small as a test needs: opens the simulator's device raw,
// writes hand-built command frames and reads the replies.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

// How long a test waits for bytes that must come.
inline constexpr std::chrono::milliseconds kReplyTimeout{5000};
// How long a test listens to be sure nothing comes.
inline constexpr std::chrono::milliseconds kSilenceWindow{200};

class CSimTestClient {
public:
    // Opens the device raw at `baud` (a standard rate). Throws std::runtime_error.
    explicit CSimTestClient(const std::string& devicePath, unsigned baud = 9600);
    ~CSimTestClient();
    CSimTestClient(const CSimTestClient&) = delete;
    CSimTestClient& operator=(const CSimTestClient&) = delete;

    void SetSpeed(unsigned baud);
    void Write(const Bytes& bytes);
    // Reads until `count` bytes came or kReplyTimeout passed; returns what came.
    Bytes ReadCount(std::size_t count);
    // Reads every chunk that comes within `window`, one entry per read.
    std::vector<Bytes> ReadChunks(std::chrono::milliseconds window);
    // Everything that comes within `window`.
    Bytes ReadAll(std::chrono::milliseconds window = kSilenceWindow);
    void Close();

private:
    int fd_ = -1;
};

// A command frame: "$$", class, id, record id, length, payload, XOR checksum, CR LF.
Bytes CommandFrame(char classLetter, char idLetter, std::uint8_t recordId, const Bytes& payload);
// The probe as the program sends it: "SS" with payload 31 36.
Bytes ProbeFrame(std::uint8_t recordId = 24);
// A block command: header 0, 0, reachedHigh, address high, address low, then 128 data bytes.
Bytes BlockFrame(std::uint8_t recordId, std::uint8_t reachedHigh, std::uint32_t address,
                 const Bytes& data);
// 128 bytes that differ from block to block.
Bytes BlockData(std::uint32_t seed);
// The file's bytes; empty when it cannot be read.
Bytes ReadFile(const std::string& path);
Bytes Concat(std::initializer_list<Bytes> parts);
