/*
 * Runs one ser2net child process for a test, from a generated configuration to a stopped process
 * and a removed folder. The constructor picks a port, writes the configuration, spawns the program
 * and polls until the port shows up as listening, so a constructed object is ready for a client.
 * pid_ ties the steps together: a positive value means a child that still has to be reaped, and -1
 * means there is none. Stop() relies on that to be repeatable, and the destructor calls it before
 * it deletes the folder that holds the child's files.
 */
#include "Ser2NetProcess.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::chrono::milliseconds kPollStep{10};

// Debian installs ser2net in /usr/sbin, which a user's PATH may leave out.
std::string Ser2NetProgram() {
    for (const char* candidate : {"/usr/sbin/ser2net", "/usr/bin/ser2net"}) {
        if (::access(candidate, X_OK) == 0) {
            return candidate;
        }
    }
    throw std::runtime_error("ser2net is not installed; run: apt-get install ser2net");
}

}  // namespace

std::uint16_t CSer2NetProcess::FreeTcpPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The port stays 0, which asks the kernel to choose a free one; getsockname then tells which
    // it took.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (fd >= 0) {
            ::close(fd);
        }
        throw std::runtime_error("no free TCP port on 127.0.0.1");
    }
    ::close(fd);
    return ntohs(address.sin_port);
}

CSer2NetProcess::CSer2NetProcess(Options options) : options_(std::move(options)) {
    static int count = 0;
    folder_ = std::filesystem::temp_directory_path() /
              ("velnor-ser2net-" + std::to_string(::getpid()) + "-" + std::to_string(++count));
    std::filesystem::create_directories(folder_);
    port_ = FreeTcpPort();
    const std::string accepter =
        std::string(options_.accepter == Accepter::Rfc2217 ? "telnet(rfc2217),tcp" : "tcp") +
        ",127.0.0.1," + std::to_string(port_);
    {
        std::ofstream config(folder_ / "ser2net.yaml");
        config << "%YAML 1.1\n---\n"
               << "connection: &receiver\n"
               << "  accepter: " << accepter << "\n"
               << "  connector: serialdev," << options_.device << "," << options_.lineSettings
               << ",local\n"
               << "  options:\n"
               << "    kickolduser: false\n"
               << "    chardelay: " << (options_.charDelay ? "true" : "false") << "\n";
    }
    const std::string program = Ser2NetProgram();
    const std::string configPath = (folder_ / "ser2net.yaml").string();
    const std::string pidPath = (folder_ / "ser2net.pid").string();
    const std::string outputPath = (folder_ / "ser2net.out").string();
    // argv points into these strings, so the vector must stay alive and unchanged until
    // posix_spawn has returned.
    std::vector<std::string> arguments{program, "-n", "-u", "-c", configPath, "-P", pidPath};
    std::vector<char*> argv;
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    // Must follow the open of descriptor 1, since the actions run in order: standard error then
    // lands in the same file that Output() reads.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    const int spawned =
        posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        pid_ = -1;
        throw std::runtime_error("ser2net could not be started");
    }
    const Clock::time_point deadline = Clock::now() + kStartTimeout;
    while (!Listening()) {
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            throw std::runtime_error("ser2net ended at start: " + Output());
        }
        if (Clock::now() > deadline) {
            // A constructor that throws never gets its destructor run, so the child has to be
            // stopped here.
            Stop();
            throw std::runtime_error("ser2net did not listen in time: " + Output());
        }
        std::this_thread::sleep_for(kPollStep);
    }
}

CSer2NetProcess::~CSer2NetProcess() {
    Stop();
    std::error_code ignored;
    // The error_code overload reports a failure instead of throwing, which a destructor must not
    // do.
    std::filesystem::remove_all(folder_, ignored);
}

std::string CSer2NetProcess::Address() const {
    return std::string(options_.accepter == Accepter::Rfc2217 ? "rfc2217" : "socket") +
           "://127.0.0.1:" + std::to_string(port_);
}

void CSer2NetProcess::Stop() {
    // Also guards kill(): a pid of -1 would address every process the user may signal.
    if (pid_ <= 0) {
        return;
    }
    ::kill(pid_, SIGTERM);
    const Clock::time_point deadline = Clock::now() + kStopTimeout;
    int status = 0;
    // 0 means the child still runs. Its own pid or an error ends the loop, and the call also reaps
    // the child, so no zombie stays.
    while (::waitpid(pid_, &status, WNOHANG) == 0) {
        if (Clock::now() > deadline) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
            break;
        }
        std::this_thread::sleep_for(kPollStep);
    }
    pid_ = -1;
}

std::string CSer2NetProcess::Output() const {
    std::ifstream in(folder_ / "ser2net.out");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Looks for the listening socket in /proc/net/tcp, without connecting: a connection would open
// the serial device, which the receiver would see.
bool CSer2NetProcess::Listening() const {
    std::ifstream table("/proc/net/tcp");
    char wanted[32];
    std::snprintf(wanted, sizeof wanted, "0100007F:%04X", port_);
    std::string line;
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot;
        std::string local;
        std::string remote;
        std::string state;
        fields >> slot >> local >> remote >> state;
        // 0A is the listening state; a connection on the same local port has another state and
        // must not count.
        if (local == wanted && state == "0A") {
            return true;
        }
    }
    return false;
}
