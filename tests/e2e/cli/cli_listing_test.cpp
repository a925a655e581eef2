// velnor's other answers: ports that cannot be opened and why, the ports listing, the command
// line's errors and the board list. Every port is a pseudo-terminal mapped in a temporary Ports
// group; no test opens a real serial device.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "CliFixture.h"

using namespace std::chrono_literals;

namespace {

// A TCP port on this machine that nothing listens on: a connection to it is refused at once.
int ClosedTcpPort() {
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ADD_FAILURE() << "no TCP port to spare";
    }
    ::close(listener);
    return ntohs(address.sin_port);
}

TEST_F(CliTest, PortsThatCannotBeOpenedSayWhy) {
    StartReceivers({{"--board", "1903"}});
    // Another program holds the receiver's port (not passed on to velnor).
    const int holder =
        ::open(sims_[0]->DevicePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
    const std::string absent = (folder_ / "ttyUSB-absent").string();
    // A path the Ports group numbers (COM42), typed as that path.
    const std::string numbered = (folder_ / "ttyUSB9").string();
    WritePorts({{1, sims_[0]->DevicePath()}, {42, numbered}});
    const std::string refused = "rfc2217://127.0.0.1:" + std::to_string(ClosedTcpPort());
    const VelnorRun run =
        Run({"update", "--json", "COM1", absent, numbered, refused}, kShortRunDeadline);
    ::close(holder);
    ASSERT_EQ(run.status, 1) << run.output << run.errors;
    const std::vector<JsonValue> events = ParseEvents(run.output);
    struct Case {
        std::string port;
        const char* reason;
        std::string words;
    };
    // The inspector's words: the holder (this test) by name and pid, and the absent device; a
    // port written as a path is named by that path.
    const std::string pid = "(pid " + std::to_string(::getpid()) + ")";
    const Case kCases[] = {
        {"COM1", "port-busy", "COM1 (" + sims_[0]->DevicePath() + ") is in use by "},
        // Named as typed, with what to do about a path (no COM number to map elsewhere).
        {absent, "no-device",
         absent + " is absent: there is no such device; check the path (ls /dev/serial/by-id "
                  "shows the USB serial adapters plugged in), or plug the receiver's adapter in."},
        // Typed as a path: what to do about the path, not about COM42 in the Ports settings.
        {numbered, "no-device",
         numbered + ": COM42 (" + numbered +
             ") is absent: there is no such device; check the path (ls /dev/serial/by-id shows "
             "the USB serial adapters plugged in), or plug the receiver's adapter in."},
        // An address no map numbers: its number is the run's own, so the address alone.
        {refused, "no-device",
         refused + " is absent: the connection was refused; check that the server runs and "
                   "serves this TCP port."},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.port);
        const JsonValue* summary = SummaryOf(events, c.port);
        ASSERT_NE(summary, nullptr);
        EXPECT_EQ((*summary)["reason"].String(), c.reason);
        EXPECT_EQ((*summary)["message"].String().rfind(c.words, 0), 0u)
            << (*summary)["message"].String();
        EXPECT_NE(run.errors.find(c.words), std::string::npos) << run.errors;
    }
    EXPECT_NE(run.errors.find(pid + "; close that program, then try again."), std::string::npos)
        << run.errors;
    EXPECT_EQ(StopReceiver(0)["probes"], "0");
}

TEST_F(CliTest, APortsGroupOfOnlySkippedEntriesMeansNoPorts) {
    // Written by hand, as an operator might: the fixed table must not stand in for it.
    std::ofstream(folder_ / "Dovrel.conf", std::ios::trunc)
        << "[Ports]\ncom1=/dev/ttyUSB0\nCOM2=pts/1\n";
    const VelnorRun run = Run({"update", "COM1"}, kShortRunDeadline);
    EXPECT_EQ(run.status, 2) << run.errors;
    EXPECT_EQ(run.output, "");
    for (const std::string& line :
         {std::string("velnor: warning: Ports: com1=/dev/ttyUSB0 skipped: the name is not in "
                      "capitals; write it as COM1\n"),
          std::string("velnor: warning: Ports: COM2=pts/1 skipped: the path is not absolute; "),
          std::string("velnor: error: unknown port COM1: the Ports group of Dovrel.conf has no "
                      "valid entry (the warnings above say why); add COM1=/dev/... there or name "
                      "the device path\n")}) {
        EXPECT_NE(run.errors.find(line), std::string::npos) << line << run.errors;
    }
}

// velnor ports on pseudo-terminals: one free, one another program holds, one absent path, and a
// by-id style link to the free one.
TEST_F(CliTest, PortsSayWhichPortIsFreeHeldOrAbsent) {
    CPseudoTerminal freeLine;
    CPseudoTerminal heldLine;
    ASSERT_TRUE(freeLine.IsOpen() && heldLine.IsOpen());
    // Held as another program holds a port: open, exclusive use and the lock. Not passed on to
    // velnor, which would then hold it too.
    const int holder =
        ::open(heldLine.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::ioctl(holder, TIOCEXCL), 0);
    ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
    const std::string absent = (folder_ / "ttyUSB-absent").string();
    const std::string link = (folder_ / "usb-Dovrel_GNSS_Receiver_DV1903-0042-if00").string();
    std::filesystem::create_symlink(freeLine.SlavePath(), link);
    WritePorts({{1, freeLine.SlavePath()}, {2, heldLine.SlavePath()}, {3, absent}, {4, link}});

    const VelnorRun text = Run({"ports"}, kShortRunDeadline);
    const VelnorRun json = Run({"ports", "--json"}, kShortRunDeadline);
    ::close(holder);
    ASSERT_EQ(text.status, 0) << text.errors;
    ASSERT_EQ(json.status, 0) << json.errors;
    EXPECT_EQ(text.errors, "");

    std::string comm;
    std::getline(std::ifstream("/proc/self/comm"), comm);
    const std::string pid = std::to_string(::getpid());
    struct Case {
        const char* port;
        std::string device;
        std::string resolved;
        const char* status;
        std::string rowStart;  // the text row up to the status
        std::string reason;
    };
    const Case kCases[] = {
        {"COM1", freeLine.SlavePath(), freeLine.SlavePath(), "free",
         "COM1  " + freeLine.SlavePath() + " ", "COM1 (" + freeLine.SlavePath() + ") is free."},
        {"COM2", heldLine.SlavePath(), heldLine.SlavePath(), "in-use",
         "COM2  " + heldLine.SlavePath() + " ",
         "COM2 (" + heldLine.SlavePath() + ") is in use by " + comm + " (pid " + pid +
             "); close that program, then try again."},
        {"COM3", absent, absent, "absent", "COM3  " + absent + " ",
         "COM3 (" + absent +
             ") is absent: there is no such device; plug the receiver's adapter in, or map COM3 "
             "to another device in the Ports settings."},
        {"COM4", link, freeLine.SlavePath(), "free",
         "COM4  " + link + " -> " + freeLine.SlavePath() + "  ",
         "COM4 (" + freeLine.SlavePath() + ") is free."},
    };
    const std::vector<std::string> lines = Lines(text.output);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0].rfind("PORT  DEVICE", 0), 0u) << text.output;
    std::vector<JsonValue> rows;
    for (const std::string& line : Lines(json.output)) {
        rows.push_back(ParseJson(line));
    }
    ASSERT_EQ(rows.size(), std::size(kCases) + 1) << json.output;
    EXPECT_EQ(rows.back()["event"].String(), "summary");
    EXPECT_EQ(rows.back()["source"].String(), "ports-group");
    EXPECT_EQ(rows.back()["listed"].Number(), 4);
    for (std::size_t i = 0; i < std::size(kCases); ++i) {
        const Case& c = kCases[i];
        SCOPED_TRACE(c.port);
        const JsonValue& row = rows[i];
        EXPECT_EQ(row["schema"].Number(), 1);
        EXPECT_EQ(row["event"].String(), "port");
        EXPECT_EQ(row["port"].String(), c.port);
        EXPECT_EQ(row["device"].String(), c.device);
        EXPECT_EQ(row["resolved_device"].String(), c.resolved);
        EXPECT_EQ(row["status"].String(), c.status);
        EXPECT_EQ(row["reason"].String(), c.reason);
        EXPECT_TRUE(row["usb"].IsNull());
        EXPECT_TRUE(row["latency_timer_ms"].IsNull());

        // The text row names the port, its device (and a link's target) and the status; a port
        // that is not free has its reason on the line below.
        const auto rowLine = std::find_if(lines.begin(), lines.end(), [&](const std::string& l) {
            return l.rfind(c.rowStart, 0) == 0;
        });
        ASSERT_NE(rowLine, lines.end()) << text.output;
        const std::string statusWord =
            c.status == std::string("in-use") ? "in use" : std::string(c.status);
        EXPECT_NE(rowLine->find("  " + statusWord + "  "), std::string::npos) << *rowLine;
        if (c.status != std::string("free")) {
            ASSERT_NE(rowLine + 1, lines.end());
            EXPECT_NE((rowLine + 1)->find(c.reason), std::string::npos) << text.output;
        }
    }
    const JsonValue& holders = rows[1]["holders"];
    ASSERT_EQ(holders.Items().size(), 1u);
    EXPECT_EQ(holders.Items()[0]["pid"].Number(), ::getpid());
    EXPECT_EQ(holders.Items()[0]["name"].String(), comm);
}

// A slot rule is made for a port of the computer's hardware only: a pseudo-terminal, a remote
// port and a slot name that could climb out of /dev/velnor are each refused with status 2, and
// nothing is printed a shell could save as a rule. (The rules themselves are tested on a
// fixture tree of sysfs and /dev.)
TEST_F(CliTest, SlotRulesAreMadeForHardwarePortsOnly) {
    CPseudoTerminal line;
    ASSERT_TRUE(line.IsOpen());
    const std::string pipe = (folder_ / "pipe").string();
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    const std::string absent = (folder_ / "ttyUSB7").string();
    WritePorts({{1, line.SlavePath()},
                {2, "rfc2217://127.0.0.1:4001"},
                {3, "/dev/null"},
                {4, pipe},
                {5, absent}});
    const std::string instead = "; name the adapter's device, such as /dev/ttyUSB0\n";
    struct Case {
        std::vector<std::string> arguments;
        std::string error;
    };
    const Case kCases[] = {
        {{"ports", "--udev-rule", "COM1", "--slot", "bench-1"},
         "velnor: error: " + line.SlavePath() +
             " is no serial port of this computer's hardware (a pseudo-terminal has no place); "
             "name the adapter's device, such as /dev/ttyUSB0\n"},
        {{"ports", "--udev-rule", "COM2", "--slot", "bench-1"},
         "velnor: error: rfc2217://127.0.0.1:4001 is a remote port: a udev rule names devices on "
         "this computer\n"},
        // What is no port at all is named for what it is.
        {{"ports", "--udev-rule", "COM3", "--slot", "bench-1"},
         "velnor: error: /dev/null is a character device that is not a terminal, not a serial "
         "port" +
             instead},
        {{"ports", "--udev-rule", "COM4", "--slot", "bench-1"},
         "velnor: error: " + pipe + " is a named pipe, not a serial port" + instead},
        {{"ports", "--udev-rule", "COM5", "--slot", "bench-1"},
         "velnor: error: " + absent +
             ": no such device; plug the adapter in, or name its device, such as /dev/ttyUSB0 "
             "(velnor ports lists the ports)\n"},
        {{"ports", "--udev-rule", "COM1", "--slot", "../bench"},
         "velnor: error: the slot name must be 1 to 64 letters, digits, '.', '_' or '-', "
         "beginning with a letter or a digit\n"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.arguments[2] + " " + c.arguments[4]);
        const VelnorRun run = Run(c.arguments, kShortRunDeadline);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.output, "");
        EXPECT_EQ(run.errors, c.error);
    }
}

TEST_F(CliTest, CommandLineErrorsEndWithStatusTwo) {
    // A mistyped line gets its error and one usage line that says where the rest is, not the
    // whole help: the error stays in sight. A port or a folder that is wrong gets its error only.
    const std::string update = "Usage: velnor update [OPTIONS] PORT...  (see velnor update --help)";
    struct Case {
        std::vector<std::string> arguments;
        const char* message;
        std::string usage;
    };
    const Case kCases[] = {
        {{"flash", "COM1"},
         "velnor: error: unknown command flash",
         "Usage: velnor COMMAND [OPTIONS]  (see velnor --help)"},
        {{"update"}, "velnor: error: velnor update needs at least one port", update},
        {{"update", "--wait", "0", "COM1"},
         "velnor: error: option --wait takes seconds above 0",
         update},
        {{"update", "--reply-timeout"},
         "velnor: error: option --reply-timeout needs a value",
         update},
        {{"update", "--speed", "9600", "COM1"}, "velnor: error: unknown option --speed", update},
        {{"update", "COM9"},
         "velnor: error: unknown port COM9: the Ports group of Dovrel.conf "
         "lists only COM1",
         ""},
        {{"update", "ttyUSB0"}, "velnor: error: unknown port name \"ttyUSB0\"", ""},
        {{"update", "COM1", "com1"}, "velnor: error: port com1 (", ""},
        {{"update", "--firmware", "/nonexistent-velnor-firmware", "COM1"},
         "velnor: error: /nonexistent-velnor-firmware: is not a folder",
         ""},
        {{"boards", "--table"},
         "velnor: error: unknown option --table for velnor boards",
         "Usage: velnor boards [--json] [--firmware DIR] [--trusted-key FILE]  (see velnor boards "
         "--help)"},
        {{"ports", "COM1"},
         "velnor: error: unexpected argument COM1 for velnor ports",
         "Usage: velnor ports [--json] [--all]  (see velnor ports --help)"},
        {{"identify", "--reply-timeout", "1", "COM1"},
         "velnor: error: unknown option --reply-timeout for velnor identify",
         "Usage: velnor identify [OPTIONS] PORT...  (see velnor identify --help)"},
        {{"update", "--expect-board", "1903,XQ9", "COM1"},
         "velnor: error: option --expect-board: no board of the catalogue has the code \"XQ9\"",
         update},
        {{"station", "--wiat", "COM1"},
         "velnor: error: ",
         "Usage: velnor station [OPTIONS] PORT...  (see velnor station --help)"},
    };
    for (const Case& c : kCases) {
        const VelnorRun run = Run(c.arguments, kShortRunDeadline);
        SCOPED_TRACE(run.errors);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.errors.find(c.message), 0u);
        const std::vector<std::string> lines = Lines(run.errors);
        if (c.usage.empty()) {
            EXPECT_EQ(run.errors.find("Usage:"), std::string::npos);
        } else {
            ASSERT_EQ(lines.size(), 2u);
            EXPECT_EQ(lines.back(), c.usage);
        }
        EXPECT_EQ(run.output, "");
    }
    // A bare velnor is no typing error: it gets the commands to choose from.
    const VelnorRun bare = Run({}, kShortRunDeadline);
    EXPECT_EQ(bare.status, 2);
    EXPECT_EQ(bare.errors.find("velnor: error: no command given\n"), 0u) << bare.errors;
    EXPECT_NE(bare.errors.find("Commands:"), std::string::npos) << bare.errors;
    // -V is --version, as most programs take it.
    const VelnorRun version = Run({"-V"}, kShortRunDeadline);
    EXPECT_EQ(version.status, 0) << version.errors;
    EXPECT_EQ(version.output, Run({"--version"}, kShortRunDeadline).output);
    EXPECT_EQ(version.output.rfind("velnor ", 0), 0u) << version.output;
}

TEST_F(CliTest, BoardsListTheCatalogue) {
    const VelnorRun table = Run({"boards"}, kShortRunDeadline);
    ASSERT_EQ(table.status, 0) << table.errors;
    EXPECT_NE(table.output.find("20  1955 (from 19S5), 1958 (from 19S8)"), std::string::npos)
        << table.output;
    const VelnorRun json = Run({"boards", "--json"}, kShortRunDeadline);
    ASSERT_EQ(json.status, 0) << json.errors;
    std::vector<JsonValue> entries;
    for (const std::string& line : Lines(json.output)) {
        entries.push_back(ParseJson(line));
    }
    ASSERT_EQ(entries.size(), 26u);
    EXPECT_EQ(entries[19]["normalised_from"].Items()[0].String(), "19S5");
    EXPECT_EQ(entries[19]["speed_rule"].String(), "if-normalised");
    EXPECT_EQ(entries[25]["image"].String(), "dual");
    EXPECT_TRUE(entries[24]["label"].IsNull());
    for (const char* command : {"update", "boards", "ports"}) {
        const VelnorRun help = Run({command, "--help"}, kShortRunDeadline);
        EXPECT_EQ(help.status, 0);
        EXPECT_EQ(help.output.rfind(std::string("Usage: velnor ") + command, 0), 0u);
    }
}

}  // namespace
