#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// A pseudo-terminal pair for tests: the slave stands in for a serial device (map a COM number
// to SlavePath()), the test plays the far end of the line on the master.
//
// The master is non-blocking; every operation here is bounded by a time limit, so a broken
// test fails instead of hanging. One thread at a time may write, and one may read.
class CPseudoTerminal {
public:
    static constexpr std::chrono::milliseconds kDefaultLimit{5000};

    // Opens the pair (posix_openpt, grantpt, unlockpt); IsOpen() tells whether that worked.
    CPseudoTerminal();
    ~CPseudoTerminal();
    CPseudoTerminal(const CPseudoTerminal&) = delete;
    CPseudoTerminal& operator=(const CPseudoTerminal&) = delete;

    bool IsOpen() const { return master >= 0; }
    const std::string& SlavePath() const { return slavePath; }
    int MasterFd() const { return master; }

    // Writes all bytes to the far end of the line, waiting while the line's queue is full.
    // Returns how many went out before limit passed or the slave side went away.
    std::size_t Write(const std::uint8_t* bytes, std::size_t length,
                      std::chrono::milliseconds limit = kDefaultLimit);
    std::size_t Write(const std::vector<std::uint8_t>& bytes,
                      std::chrono::milliseconds limit = kDefaultLimit);
    // Reads until count bytes have come or limit has passed; returns what came.
    std::vector<std::uint8_t> ReadExactly(std::size_t count,
                                          std::chrono::milliseconds limit = kDefaultLimit);
    // Reads whatever comes until limit has passed.
    std::vector<std::uint8_t> ReadFor(std::chrono::milliseconds limit);

    // The output speed in bits per second that the slave side currently has, read through the
    // master (on Linux the master's terminal requests report the slave's settings), so it works
    // even while the slave is held exclusively.
    std::optional<std::uint32_t> SlaveSpeed() const;

    // Hangs the line up as a pulled-out adapter would: the slave side sees end of file.
    void CloseMaster();

private:
    int master = -1;
    std::string slavePath;
};
