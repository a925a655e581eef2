#pragma once
// A ser2net of the test's own, on 127.0.0.1, in front of one serial device (the simulated
// receiver's pseudo-terminal): a serial device server as a bench or a lab framework has one.
//
// The configuration is generated into a temporary folder; ser2net runs in the foreground
// (-n), without UUCP lock files (-u), with its pid file in that folder, and is stopped by its
// process id (SIGTERM, then SIGKILL). It is never a system service and listens on 127.0.0.1
// only, on a free TCP port picked at start.
//
// Not thread-safe: one thread owns an instance.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>

class CSer2NetProcess {
public:
    enum class Accepter {
        Rfc2217,  // telnet(rfc2217),tcp,...
        RawTcp,   // tcp,...
    };
    struct Options {
        Accepter accepter = Accepter::Rfc2217;
        std::string device;  // the serial device, such as /dev/pts/5
        std::string lineSettings = "9600n81";
        // ser2net's wait for more serial bytes before it sends them on (its default: on).
        bool charDelay = true;
    };

    static constexpr std::chrono::milliseconds kStartTimeout{5000};
    static constexpr std::chrono::milliseconds kStopTimeout{5000};

    // Starts ser2net and waits until it listens. Throws std::runtime_error with ser2net's own
    // output when it cannot be started or does not listen in time.
    explicit CSer2NetProcess(Options options);
    ~CSer2NetProcess();
    CSer2NetProcess(const CSer2NetProcess&) = delete;
    CSer2NetProcess& operator=(const CSer2NetProcess&) = delete;

    std::uint16_t TcpPort() const { return port_; }
    // rfc2217://127.0.0.1:PORT or socket://127.0.0.1:PORT.
    std::string Address() const;
    // Stops ser2net (a connected client sees its connection end); a second call does nothing.
    void Stop();
    // What ser2net wrote, for a failing test's message.
    std::string Output() const;

    // A TCP port on 127.0.0.1 that nothing listens on right now.
    static std::uint16_t FreeTcpPort();

private:
    bool Listening() const;

    Options options_;
    std::filesystem::path folder_;
    std::uint16_t port_ = 0;
    pid_t pid_ = -1;
};
