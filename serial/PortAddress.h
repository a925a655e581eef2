#pragma once
// A port is an address: what the operator writes to name a port, parsed in this one place.
//
//   COM5                          a COM number, turned into a device by the port map
//   /dev/ttyUSB0, /dev/serial/... a terminal device on this computer
//   rfc2217://bench-3:4001        a serial device server speaking RFC 2217 (telnet with
//                                 COM-PORT-OPTION): the line settings are set on the far port
//   socket://10.0.0.7:4002        a raw TCP port: the bytes pass as they are, the line settings
//                                 are fixed on the server
//
// HOST is a host name, an IPv4 address or an IPv6 address in brackets ([::1]); PORT is 1..65535.
// The scheme is taken in any case of letters and written back in lower case.
//
// Threads: a plain value; Parse is a pure function.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class PortAddress {
public:
    enum class Kind {
        ComNumber,  // COM1 ... COM255
        Device,     // an absolute path on this computer
        Rfc2217,    // rfc2217://HOST:PORT
        RawTcp,     // socket://HOST:PORT
    };

    // The address the text names, or nothing; `why` (when given) then says what is wrong and
    // what to write instead, in one sentence without the text itself.
    static std::optional<PortAddress> Parse(std::string_view text, std::string* why = nullptr);

    static PortAddress Com(int number);
    static PortAddress DevicePath(std::string path);
    // kind: Rfc2217 or RawTcp; host without brackets.
    static PortAddress Remote(Kind kind, std::string host, std::uint16_t tcpPort);

    Kind kind() const { return kind_; }
    bool IsRemote() const { return kind_ == Kind::Rfc2217 || kind_ == Kind::RawTcp; }

    int comNumber() const { return comNumber_; }           // ComNumber only
    const std::string& device() const { return device_; }  // Device only
    const std::string& host() const { return host_; }      // remote: without brackets
    std::uint16_t tcpPort() const { return tcpPort_; }     // remote

    // The address as the operator writes it: "COM5", "/dev/ttyUSB0", "rfc2217://[::1]:4001".
    std::string Text() const;

    bool operator==(const PortAddress&) const = default;

private:
    Kind kind_ = Kind::ComNumber;
    int comNumber_ = 0;
    std::string device_;
    std::string host_;
    std::uint16_t tcpPort_ = 0;
};

// True when the text starts like a remote address (a scheme followed by "://"), whether or not
// the rest is valid: such a text is never taken for a device path.
bool LooksRemote(std::string_view text);
