// The one parser of port addresses: every form the operator may write, and the texts that are
// no address, with what the parser says about them.

#include <gtest/gtest.h>

#include "serial/PortAddress.h"

namespace {

struct Good {
    const char* text;
    PortAddress::Kind kind;
    // Empty for the local kinds. An IPv6 address stands here without its brackets, which Text()
    // puts back.
    const char* host;
    int port;             // TCP port, or the COM number
    const char* spelled;  // Text()
};

TEST(PortAddress, EveryFormParsesAndIsWrittenBackInItsOneSpelling) {
    using Kind = PortAddress::Kind;
    const Good cases[] = {
        {"COM5", Kind::ComNumber, "", 5, "COM5"},
        {"com255", Kind::ComNumber, "", 255, "COM255"},
        {"/dev/ttyUSB0", Kind::Device, "", 0, "/dev/ttyUSB0"},
        {"/dev/serial/by-id/usb-X_GPS-if00", Kind::Device, "", 0,
         "/dev/serial/by-id/usb-X_GPS-if00"},
        {"rfc2217://bench-3:4001", Kind::Rfc2217, "bench-3", 4001, "rfc2217://bench-3:4001"},
        {"RFC2217://10.0.0.7:1", Kind::Rfc2217, "10.0.0.7", 1, "rfc2217://10.0.0.7:1"},
        {"socket://127.0.0.1:65535", Kind::RawTcp, "127.0.0.1", 65535, "socket://127.0.0.1:65535"},
        {"rfc2217://[::1]:4001", Kind::Rfc2217, "::1", 4001, "rfc2217://[::1]:4001"},
        {"socket://[fd00::7]:4002", Kind::RawTcp, "fd00::7", 4002, "socket://[fd00::7]:4002"},
    };
    for (const Good& c : cases) {
        SCOPED_TRACE(c.text);
        const auto address = PortAddress::Parse(c.text);
        // Stops the test on a failed parse, because the lines below dereference the result.
        ASSERT_TRUE(address);
        EXPECT_EQ(address->kind(), c.kind);
        EXPECT_EQ(address->host(), c.host);
        // The port column serves two accessors: comNumber() for a COM port and tcpPort() for the
        // rest, which must give 0 for a device path.
        EXPECT_EQ(address->kind() == Kind::ComNumber ? address->comNumber() : address->tcpPort(),
                  c.kind == Kind::Device ? 0 : c.port);
        EXPECT_EQ(address->Text(), c.spelled);
        // The written form must parse back to an equal address, so Text() can be stored and read
        // again without loss. An empty result would fail too, as `address` is known to hold a
        // value.
        EXPECT_EQ(PortAddress::Parse(address->Text()), address);
    }
}

TEST(PortAddress, TextsThatAreNoAddressSayWhatToWrite) {
    struct Bad {
        const char* text;
        const char* why;
    };
    const Bad cases[] = {
        {"COM0", "a COM port is COM1 to COM255, written without a leading zero"},
        {"COM256", "a COM port is COM1 to COM255, written without a leading zero"},
        {"COM05", "a COM port is COM1 to COM255, written without a leading zero"},
        {"ttyUSB0",
         "name a COM port (COM1 to COM255), a device path such as /dev/ttyUSB0, "
         "rfc2217://HOST:PORT or socket://HOST:PORT"},
        {"telnet://host:23",
         "the scheme telnet:// is not known; write rfc2217://HOST:PORT or socket://HOST:PORT"},
        {"rfc2217://bench-3", "the TCP port is missing; write rfc2217://HOST:PORT"},
        {"rfc2217://:4001", "the host is missing; write rfc2217://HOST:PORT"},
        {"socket://host:0", "the TCP port must be a number from 1 to 65535"},
        {"socket://host:65536", "the TCP port must be a number from 1 to 65535"},
        {"socket://host:40x1", "the TCP port must be a number from 1 to 65535"},
        {"socket://user@host:4001", "the host is not a host name or an IP address"},
        {"socket://a b:4001", "the host is not a host name or an IP address"},
        {"socket://-x:4001", "the host is not a host name or an IP address"},
        {"rfc2217://::1:4001",
         "an IPv6 address is written in brackets, such as rfc2217://[::1]:4001"},
        {"rfc2217://[::1]4001",
         "an IPv6 address is written in brackets with the port after them, such as "
         "rfc2217://[::1]:4001"},
        {"rfc2217://[zz]:4001", "the address in brackets is not an IPv6 address"},
    };
    for (const Bad& c : cases) {
        SCOPED_TRACE(c.text);
        // New for each row, so a message left by the row before cannot pass for this one.
        std::string why;
        EXPECT_FALSE(PortAddress::Parse(c.text, &why));
        EXPECT_EQ(why, c.why);
    }
}

TEST(PortAddress, ARemoteLookingTextIsNeverADevicePath) {
    EXPECT_TRUE(LooksRemote("telnet://x:1"));
    EXPECT_TRUE(LooksRemote("rfc2217://"));
    EXPECT_FALSE(LooksRemote("/dev/x://y"));
    EXPECT_FALSE(LooksRemote("COM1"));
}

}  // namespace
