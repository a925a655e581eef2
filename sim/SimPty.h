#pragma once
// The simulator's end of the line: the master side of a pseudo-terminal. The program under test
// opens the slave side as if it were a serial port.
//
// The master is non-blocking and raw: the settings made through the master are the slave's, so
// the line neither echoes nor translates anything until the program sets its own modes. A
// slave that nobody has opened yet simply has no bytes; once it has been opened, the last close
// makes the master report a hang-up (POLLHUP, reads fail with EIO) until it is opened again.
//
// Construction throws std::system_error. One thread only.

#include <cstdint>
#include <string>

class CSimPty {
public:
    CSimPty();
    ~CSimPty();
    CSimPty(const CSimPty&) = delete;
    CSimPty& operator=(const CSimPty&) = delete;

    int MasterFd() const { return masterFd_; }
    // The device path the program opens, such as /dev/pts/5.
    const std::string& SlavePath() const { return slavePath_; }

    // The bit rate the peer has set on the line (the slave's output speed); 0 when unknown.
    std::uint32_t LineSpeed() const;

    // Throws away what is queued in both directions: after a hang-up, bytes written for the
    // departed peer must not greet the next one.
    void Purge();

private:
    int masterFd_ = -1;
    std::string slavePath_;
};
