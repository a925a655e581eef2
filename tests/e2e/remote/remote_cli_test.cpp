// velnor with remote ports: a bench of two servers plus one that refuses, in one command, each
// port on its own; `velnor ports` with remote entries; the system console neither opened nor
// probed. velnor runs as a child process with its own settings folder.

#include <fstream>
#include <sstream>

#include "RemoteFixture.h"
#include "VelnorProcess.h"
#include "serial/SystemConsole.h"

namespace {

using Accepter = CSer2NetProcess::Accepter;
constexpr std::chrono::milliseconds kRunDeadline = 120s;

using RemoteCliTest = RemoteTest;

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
