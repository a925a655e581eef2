// Opening remote ports that cannot be used: each wait bounded, each failure a clear sentence
// (refused, unknown host, no answer, another client holds the port), and the far port's speed
// set once per change. The transports are driven directly, on the test's own thread.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <sys/eventfd.h>

#include <thread>

#include "RemoteFixture.h"
#include "ScriptedServer.h"
#include "serial/FailureTexts.h"
#include "serial/ports/PortReport.h"
#include "serial/ports/RemotePortReport.h"
#include "serial/transport/Rfc2217Transport.h"
#include "serial/transport/TransportFactory.h"

namespace {

using Accepter = CSer2NetProcess::Accepter;
using Clock = std::chrono::steady_clock;

SerialOpenResult OpenAt(const std::string& text, NetworkOptions network = {}) {
    const auto address = PortAddress::Parse(text);
    EXPECT_TRUE(address) << text;
    return MakeTransport(*address, network)->Open(1, 9600, 'N', 8, 1, 512);
}

// A resolver that answers from a table and never asks a name server.
HostResolver TableResolver(ResolvedHost::Outcome outcome) {
    return [outcome](const std::string&, std::uint16_t, std::chrono::milliseconds, int) {
        ResolvedHost host;
        host.outcome = outcome;
        host.error = "Name or service not known";
        return host;
    };
}

// A TCP port on 127.0.0.1 whose listener takes connections into its queue and never says a
// word: a server that never answers.
class CSilentListener {
public:
    CSilentListener() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(fd_, 4);
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
    }
    ~CSilentListener() { ::close(fd_); }
    std::uint16_t Port() const { return port_; }

private:
    int fd_ = -1;
    std::uint16_t port_ = 0;
};

TEST(RemoteOpen, EachFailureIsBoundedAndSaysWhatToDo) {
    const std::string refusedPort = std::to_string(CSer2NetProcess::FreeTcpPort());
    CSilentListener silent;
    const std::string silentPort = std::to_string(silent.Port());
    NetworkOptions unknown;
    unknown.resolver = TableResolver(ResolvedHost::Outcome::UnknownHost);
    NetworkOptions slowLookUp;
    slowLookUp.resolver = TableResolver(ResolvedHost::Outcome::NoAnswer);
    NetworkOptions shortNegotiation;
    shortNegotiation.bounds.negotiation = 300ms;
    // Servers that never stop talking and never answer: endless telnet NOPs, endless junk.
    CScriptedServer nops(CScriptedServer::Flood({255, 241}));
    CScriptedServer junk(CScriptedServer::Flood({'x', 0x00, 0x7e, 0x80}));
    const std::string noValidAnswer =
        "is unusable: the RFC 2217 negotiation got no valid answer within 300 ms (the server "
        "sent only what does not answer it); check that the address names the server's RFC 2217 "
        "port.";
    struct Case {
        std::string address;
        NetworkOptions network;
        PortStatus status;
        std::string sentence;  // after "COM1 (<address>) "
    };
    const Case cases[] = {
        {"rfc2217://127.0.0.1:" + refusedPort,
         {},
         PortStatus::Absent,
         "is absent: the connection was refused; check that the server runs and serves this TCP "
         "port."},
        {"socket://127.0.0.1:" + refusedPort,
         {},
         PortStatus::Absent,
         "is absent: the connection was refused; check that the server runs and serves this TCP "
         "port."},
        {"rfc2217://bench-3.invalid:4001", unknown, PortStatus::Absent,
         "is absent: the host bench-3.invalid is not known; check the name in the address."},
        {"rfc2217://bench-3.invalid:4001", slowLookUp, PortStatus::Absent,
         "is absent: looking up the host got no answer within 3000 ms; check that the server is "
         "on and reachable."},
        {"rfc2217://127.0.0.1:" + silentPort, shortNegotiation, PortStatus::Absent,
         "is absent: the RFC 2217 negotiation got no answer within 300 ms; check that the server "
         "is on and reachable."},
        {nops.Rfc2217Address(), shortNegotiation, PortStatus::Unusable, noValidAnswer},
        {junk.Rfc2217Address(), shortNegotiation, PortStatus::Unusable, noValidAnswer},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        const Clock::time_point start = Clock::now();
        const SerialOpenResult result = OpenAt(c.address, c.network);
        EXPECT_LT(Clock::now() - start, 2s);
        EXPECT_FALSE(result.opened);
        const PortReport report = DescribeRemotePort(1, result);
        EXPECT_EQ(report.status, c.status);
        EXPECT_EQ(report.reason, "COM1 (" + c.address + ") " + c.sentence);
    }
}

// A stop ends a network wait at once, whichever wait it is: the negotiation with a server that
// never answers, or with one that never stops talking.
TEST(RemoteOpen, AStopEndsTheWaitAtOnce) {
    CScriptedServer silent(CScriptedServer::Silent());
    CScriptedServer nops(CScriptedServer::Flood({255, 241}));
    for (const CScriptedServer* server : {&silent, &nops}) {
        SCOPED_TRACE(server == &silent ? "silent" : "telnet NOPs");
        const int stop = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        ASSERT_GE(stop, 0);
        NetworkOptions network;
        network.stopDescriptor = stop;
        std::unique_ptr<ITransport> transport =
            MakeTransport(*PortAddress::Parse(server->Rfc2217Address()), network);
        std::thread stopper([stop] {
            std::this_thread::sleep_for(200ms);
            const std::uint64_t one = 1;
            [[maybe_unused]] const ssize_t written = write(stop, &one, sizeof one);
        });
        const Clock::time_point start = Clock::now();
        const SerialOpenResult result = transport->Open(1, 9600, 'N', 8, 1, 512);
        const auto took = Clock::now() - start;
        stopper.join();
        close(stop);
        EXPECT_FALSE(result.opened);
        EXPECT_EQ(result.remoteFault, RemoteFault::Stopped);
        // The negotiation's bound is 3 s: the stop, not the bound, ended it.
        EXPECT_LT(took, 1500ms);
    }
}

// A server that does not confirm the speed a board needs: never answering it, or answering
// another. The transport says so and that the transfer cannot go on at the old speed.
TEST(RemoteOpen, ASpeedTheServerDoesNotConfirmIsAFailure) {
    CSimProcess sim({"--board", "62S3"});
    struct Case {
        const char* name;
        std::uint32_t answerInstead;
        std::string failure;  // after "rfc2217://127.0.0.1:PORT: "
    };
    const Case cases[] = {
        {"never answered", 0,
         "the server did not confirm the speed 115200 baud within 300 ms; check the server, then "
         "give Update again."},
        {"answered with another speed", 57600,
         "the server set 57600 baud when asked for 115200; check that its port supports 115200 "
         "baud."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CScriptedServer server(CScriptedServer::Relay(sim.DevicePath(), {115200}, c.answerInstead));
        NetworkOptions network;
        network.bounds.speedChange = 300ms;
        CRfc2217Transport transport(*PortAddress::Parse(server.Rfc2217Address()), network);
        ASSERT_TRUE(transport.Open(1, 9600, 'N', 8, 1, 512).opened);
        EXPECT_TRUE(transport.SpeedFailureStopsTransfer());
        const std::optional<SpeedChangeFailure> failure = transport.SetBaudRate(115200);
        ASSERT_TRUE(failure.has_value());
        EXPECT_EQ(DescribeSpeedChangeFailure(*failure), server.Rfc2217Address() + ": " + c.failure);
        EXPECT_FALSE(transport.TakeDeviceLoss());
    }
}

class RemoteServerTest : public RemoteTest {};

TEST_F(RemoteServerTest, AServerWhosePortAnotherClientHoldsIsInUse) {
    for (const Accepter accepter : {Accepter::Rfc2217, Accepter::RawTcp}) {
        SCOPED_TRACE(accepter == Accepter::Rfc2217 ? "rfc2217" : "socket");
        StartReceiver({"--board", "1903"}, accepter);
        const SerialOpenResult second = OpenAt(server->Address());
        EXPECT_FALSE(second.opened);
        const PortReport report = DescribeRemotePort(2, second);
        EXPECT_EQ(report.status, PortStatus::InUse);
        EXPECT_EQ(report.reason, "COM2 (" + server->Address() +
                                     ") is in use: the server says \"Port already in use\" and "
                                     "closed the connection; close the other client, then try "
                                     "again.");
        // Looking, as `velnor ports` does, finds the same.
        EXPECT_EQ(LookAtRemotePort(*PortAddress::Parse(server->Address())).remoteFault,
                  RemoteFault::InUse);
        // The first client is undisturbed.
        EXPECT_TRUE(ui->Connected());
        ui.reset();
        server.reset();
        sim.reset();
    }
}

TEST_F(RemoteServerTest, TheFarPortsSpeedIsSetOncePerChange) {
    StartServer({"--board", "1903"}, Accepter::Rfc2217);
    CRfc2217Transport transport(*PortAddress::Parse(server->Address()), {});
    ASSERT_TRUE(transport.Open(1, 9600, 'N', 8, 1, 512).opened);
    EXPECT_EQ(transport.SpeedCommandsSent(), 1);
    const auto speedOfTheReceiver = [&] {
        const int fd = ::open(sim->DevicePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        termios settings{};
        ::tcgetattr(fd, &settings);
        ::close(fd);
        return ::cfgetospeed(&settings);
    };
    EXPECT_EQ(speedOfTheReceiver(), B9600);
    for (const std::uint32_t speed : {9600u, 115200u, 115200u, 9600u, 9600u}) {
        EXPECT_FALSE(transport.SetBaudRate(speed).has_value());
        // The server answered only after the pseudo-terminal took the new speed.
        EXPECT_EQ(speedOfTheReceiver(), speed == 9600 ? B9600 : B115200);
    }
    EXPECT_EQ(transport.SpeedCommandsSent(), 3);
    EXPECT_FALSE(transport.TakeDeviceLoss());
}

}  // namespace
