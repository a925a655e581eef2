// velnor with remote ports: a bench of two servers plus one that refuses, in one command, each
// port on its own; `velnor ports` with remote entries; the system console neither opened nor
// probed. velnor runs as a child process with its own settings folder.

#include <fstream>
#include <sstream>

#include <csignal>
#include <thread>

#include "JsonValue.h"
#include "RemoteFixture.h"
#include "ScriptedServer.h"
#include "VelnorProcess.h"
#include "serial/SystemConsole.h"

namespace {

using Accepter = CSer2NetProcess::Accepter;
constexpr std::chrono::milliseconds kRunDeadline = 120s;

using RemoteCliTest = RemoteTest;

// velnor's JSON Lines, one value per line.
std::vector<JsonValue> ParseLines(const std::string& output) {
    std::vector<JsonValue> values;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty()) {
            values.push_back(ParseJson(line));
        }
    }
    return values;
}

TEST_F(RemoteCliTest, ABenchOfRemotePortsIsOneCommandAndAFailingPortStopsNoOther) {
    StartServer({"--board", "1903"}, Accepter::Rfc2217);
    CSimProcess second({"--board", "1955"});
    CSer2NetProcess secondServer({Accepter::RawTcp, second.DevicePath()});
    const std::string refused =
        "rfc2217://127.0.0.1:" + std::to_string(CSer2NetProcess::FreeTcpPort());
    WritePorts({{5, server->Address()}});
    const VelnorRun run =
        RunVelnor({"update", "COM5", secondServer.Address(), refused}, Environment(), kRunDeadline);
    EXPECT_EQ(run.status, 1) << run.output << run.errors;
    // An address no map numbers is named by itself: its COM number serves this run only.
    EXPECT_NE(
        run.errors.find(refused + " is absent: the connection was refused; check that the server "
                                  "runs and serves this TCP port."),
        std::string::npos)
        << run.errors;
    EXPECT_EQ(run.errors.find("COM2 ("), std::string::npos) << run.errors;
    EXPECT_NE(run.output.find("COM5"), std::string::npos);
    // The summary table: a row per port, the result last.
    std::size_t completed = 0;
    std::istringstream lines(run.output);
    for (std::string line; std::getline(lines, line);) {
        completed += line.size() > 10 && line.substr(line.size() - 10) == " completed" ? 1 : 0;
    }
    EXPECT_EQ(completed, 2u) << run.output;
    const auto summary = CSimProcess::ParseSummary(second.Stop());
    EXPECT_EQ(summary.at("transfer.1.blocks_acked"), summary.at("transfer.1.blocks"));
}

// identify over a raw TCP port tells that an update of a 115200-baud board would stop before its
// first block, as velnor update would (speed-fixed), and sends nothing but probes.
TEST_F(RemoteCliTest, IdentifyOverARawTcpPortTellsTheSpeedAnUpdateCouldNotSet) {
    CSimProcess receiver({"--board", "1300"});
    CSer2NetProcess rawServer({Accepter::RawTcp, receiver.DevicePath()});
    const VelnorRun run =
        RunVelnor({"identify", "--wait", "20", rawServer.Address()}, Environment(), kRunDeadline);
    EXPECT_EQ(run.status, 0) << run.output << run.errors;
    EXPECT_NE(run.output.find("  model PV8R, image dual at 115200 baud"), std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("  velnor update would refuse it before any block (speed-fixed): "
                              "this port cannot be switched to 115200 baud\n"),
              std::string::npos)
        << run.output;
    const auto summary = CSimProcess::ParseSummary(receiver.Stop());
    EXPECT_EQ(summary.at("transfers"), "0");
    EXPECT_EQ(summary.at("frames"), summary.at("probes"));
}

TEST_F(RemoteCliTest, PortsListsRemoteEntriesWithTheirStatus) {
    StartReceiver({"--board", "1903"}, Accepter::Rfc2217);  // the session holds the port
    CSimProcess idle({"--board", "1903"});
    CSer2NetProcess idleServer({Accepter::Rfc2217, idle.DevicePath()});
    const std::string refused =
        "socket://127.0.0.1:" + std::to_string(CSer2NetProcess::FreeTcpPort());
    WritePorts({{1, idleServer.Address()}, {2, server->Address()}, {3, refused}});
    const VelnorRun run = RunVelnor({"ports"}, Environment(), 20s);
    EXPECT_EQ(run.status, 0) << run.errors;
    for (const std::string& sentence :
         {"COM2 (" + server->Address() +
              ") is in use: the server says \"Port already in use\" and closed the connection",
          "COM3 (" + refused + ") is absent: the connection was refused"}) {
        EXPECT_NE(run.output.find(sentence), std::string::npos) << run.output;
    }
    EXPECT_NE(run.output.find("COM1  " + idleServer.Address()), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("free"), std::string::npos) << run.output;
    // Looking set nothing on the far port and left the connected session alone.
    EXPECT_TRUE(ui->Connected());
    EXPECT_EQ(CSimProcess::ParseSummary(idle.Stop()).at("frames"), "0");
}

// Ctrl+C or SIGTERM while a remote port connects ends the wait at once: the port is interrupted,
// not a missing device after the negotiation's bound, and velnor ends with 130.
TEST_F(RemoteCliTest, AStopDuringARemoteConnectIsAnInterruption) {
    CScriptedServer silent(CScriptedServer::Silent());
    CScriptedServer nops(CScriptedServer::Flood({255, 241}));
    for (const CScriptedServer* hostile : {&silent, &nops}) {
        for (const int signal : {SIGINT, SIGTERM}) {
            SCOPED_TRACE(std::string(hostile == &silent ? "silent server, " : "telnet NOPs, ") +
                         strsignal(signal));
            CVelnorProcess velnor({"update", "--json", hostile->Rfc2217Address()}, Environment());
            // Inside the negotiation's 3 s bound.
            std::this_thread::sleep_for(500ms);
            const auto signalled = std::chrono::steady_clock::now();
            velnor.Signal(signal);
            ASSERT_EQ(velnor.Wait(20s), 130) << velnor.Output() << velnor.Errors();
            EXPECT_LT(std::chrono::steady_clock::now() - signalled, 2s);
            const std::vector<JsonValue> events = ParseLines(velnor.Output());
            ASSERT_FALSE(events.empty()) << velnor.Output();
            const JsonValue& summary = events.back();
            ASSERT_EQ(summary["ports"].Items().size(), 1u);
            EXPECT_EQ(summary["ports"].Items()[0]["result"].String(), "interrupted");
        }
    }
}

// One server port under two names, whatever the scheme: refused before anything is sent.
TEST_F(RemoteCliTest, OneServerPortUnderTwoNamesIsRefused) {
    StartServer({"--board", "1903"}, Accepter::Rfc2217);
    const std::string port = std::to_string(server->TcpPort());
    const VelnorRun run =
        RunVelnor({"update", "rfc2217://127.0.0.1:" + port, "socket://localhost:" + port},
                  Environment(), kRunDeadline);
    EXPECT_EQ(run.status, 2) << run.output << run.errors;
    EXPECT_NE(run.errors.find("lead to the same device; name each device once; nothing was sent"),
              std::string::npos)
        << run.errors;
    server.reset();
    EXPECT_EQ(CSimProcess::ParseSummary(sim->Stop()).at("frames"), "0");
}

// A server that does not confirm the speed the board needs: the port fails before its first
// block, with the server's answer, and the receiver gets nothing but probes.
TEST_F(RemoteCliTest, ASpeedTheServerDoesNotConfirmFailsThePortBeforeAnyBlock) {
    CSimProcess receiver({"--board", "62S3"});
    CScriptedServer relay(CScriptedServer::Relay(receiver.DevicePath(), {115200}, 57600));
    const VelnorRun run =
        RunVelnor({"update", "--json", relay.Rfc2217Address()}, Environment(), kRunDeadline);
    EXPECT_EQ(run.status, 1) << run.output << run.errors;
    const std::vector<JsonValue> events = ParseLines(run.output);
    ASSERT_FALSE(events.empty()) << run.output;
    const JsonValue& port = events.back()["ports"].Items().at(0);
    EXPECT_EQ(port["reason"].String(), "speed-not-set");
    EXPECT_EQ(port["blocks_sent"].Number(), 0);
    EXPECT_NE(run.errors.find("the server set 57600 baud when asked for 115200"), std::string::npos)
        << run.errors;
    const auto summary = CSimProcess::ParseSummary(receiver.Stop());
    EXPECT_EQ(summary.at("transfers"), "0");
    EXPECT_NE(summary.at("probes_answered"), "0");
}

// The machine's own active console, as the kernel names it; velnor must neither open it nor
// send anything into it. Skipped where the kernel names no serial console.
TEST_F(RemoteCliTest, TheSystemConsoleIsNeverOpened) {
    const std::vector<std::string> consoles = SystemConsoleDevices(SystemView::Real());
    std::string console;
    for (const std::string& device : consoles) {
        if (device.rfind("/dev/ttyS", 0) == 0 || device.rfind("/dev/ttyAMA", 0) == 0) {
            console = device;
        }
    }
    if (console.empty()) {
        GTEST_SKIP() << "no serial system console here";
    }
    WritePorts({{1, console}});
    const std::string sentence = "COM1 (" + console +
                                 ") is the system console: it is never opened; map COM1 to the "
                                 "receiver's device in the Ports settings, or name that device.";
    const VelnorRun ports = RunVelnor({"ports"}, Environment(), 20s);
    EXPECT_NE(ports.output.find(sentence), std::string::npos) << ports.output;
    const VelnorRun update = RunVelnor({"update", "--json", "COM1"}, Environment(), 20s);
    EXPECT_EQ(update.status, 1);
    EXPECT_NE(update.errors.find(sentence), std::string::npos) << update.errors;
    EXPECT_NE(update.output.find("\"reason\":\"system-console\""), std::string::npos)
        << update.output;
}

}  // namespace
