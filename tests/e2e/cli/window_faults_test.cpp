// The window against signals: SIGTERM, SIGHUP and SIGINT (Ctrl+C in the terminal that started
// it) end it as Exit does, whenever they come.

#include <cstring>

#include <gtest/gtest.h>

#include "FaultsFixture.h"

using namespace std::chrono_literals;

namespace {

// A quit signal ends the window as Exit does: the port is released, its exclusive mark cleared,
// though the device stays open elsewhere.
std::string WindowProgram() {
    return std::filesystem::path(CVelnorProcess::ProgramPath()).parent_path() / "velnor-update";
}

// Starts the window offscreen with its settings in `settings`; -1 when it could not start.
pid_t SpawnWindow(const std::filesystem::path& settings) {
    const std::string program = WindowProgram();
    std::vector<std::string> variables{"XDG_CONFIG_HOME=" + settings.string(),
                                       "QT_QPA_PLATFORM=offscreen"};
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        if (text.rfind("XDG_CONFIG_HOME=", 0) != 0 && text.rfind("QT_QPA_PLATFORM=", 0) != 0) {
            variables.push_back(text);
        }
    }
    std::vector<char*> envp;
    for (std::string& variable : variables) {
        envp.push_back(variable.data());
    }
    envp.push_back(nullptr);
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
    pid_t pid = -1;
    return posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, envp.data()) == 0 ? pid : -1;
}

// Waits at most `limit` for the process to end; kills it when it does not. Its wait status, or
// nothing when it had to be killed.
std::optional<int> WaitForExit(pid_t pid, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        if (waitpid(pid, &status, WNOHANG) == pid) {
            return status;
        }
        std::this_thread::sleep_for(20ms);
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return std::nullopt;
}

TEST_F(FaultsTest, WindowEndedByAQuitSignalReleasesItsPort) {
    if (!std::filesystem::exists(WindowProgram())) {
        GTEST_SKIP() << "this build has no window";
    }
    StartReceivers({{"--board", "1903"}});
    const std::string device = sims_[0]->DevicePath();
    WritePorts({{1, device}}, "[General]\nPortOfMonitor=COM1\n");
    // Kept open here all along, as a device stays open in another program.
    const int watcher = open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(watcher, 0);

    for (const int signal : {SIGTERM, SIGHUP, SIGINT}) {
        SCOPED_TRACE(strsignal(signal));
        const pid_t pid = SpawnWindow(folder_);
        ASSERT_GT(pid, 0);

        int exclusive = 0;
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while ((ioctl(watcher, TIOCGEXCL, &exclusive) != 0 || exclusive == 0) &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(20ms);
        }
        ASSERT_EQ(exclusive, 1) << "the window never opened its port";
        kill(pid, signal);
        const std::optional<int> status = WaitForExit(pid, 20s);
        ASSERT_TRUE(status.has_value()) << "the window did not end on the signal";
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 128 + signal) << *status;
        ASSERT_EQ(ioctl(watcher, TIOCGEXCL, &exclusive), 0);
        EXPECT_EQ(exclusive, 0);
    }
    close(watcher);
}

// Start-up waits for the session's first report before it shows the window; a SIGTERM taken
// in that wait must still end the program. A server that accepts the connection and never
// answers the negotiation holds the session's connect for its whole bound.
TEST_F(FaultsTest, WindowEndedBySigtermWhileStartingUpEnds) {
    if (!std::filesystem::exists(WindowProgram())) {
        GTEST_SKIP() << "this build has no window";
    }
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener, 4), 0);
    socklen_t length = sizeof address;
    ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    WritePorts({{1, "rfc2217://127.0.0.1:" + std::to_string(ntohs(address.sin_port))}},
               "[General]\nPortOfMonitor=COM1\n");

    const pid_t pid = SpawnWindow(folder_);
    ASSERT_GT(pid, 0);
    // Well inside the negotiation's bound, and after the handlers are in place.
    std::this_thread::sleep_for(1500ms);
    kill(pid, SIGTERM);
    const std::optional<int> status = WaitForExit(pid, 20s);
    close(listener);
    ASSERT_TRUE(status.has_value()) << "the window ran on after SIGTERM";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 128 + SIGTERM) << *status;
}

}  // namespace
