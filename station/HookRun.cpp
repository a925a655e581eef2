#include "station/HookRun.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// How often a running program is looked at; its end is noticed at most this late.
constexpr std::chrono::milliseconds kLookPeriod{10};

int MillisecondsLeft(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

std::string SecondsText(std::chrono::milliseconds wait) {
    const auto whole = wait.count() / 1000;
    const auto tenths = (wait.count() % 1000) / 100;
    return std::to_string(whole) + (tenths != 0 ? "." + std::to_string(tenths) : "") + " s";
}

// Owns a descriptor.
class CDescriptor {
public:
    explicit CDescriptor(int fd = -1) : fd_(fd) {}
    ~CDescriptor() { Close(); }
    CDescriptor(const CDescriptor&) = delete;
    CDescriptor& operator=(const CDescriptor&) = delete;
    int Get() const { return fd_; }
    void Close() {
        if (fd_ >= 0) {
            close(fd_);
            fd_ = -1;
        }
    }

private:
    int fd_;
};

// Writes what the program will read, until it is all out, the program closed its end, or the
// deadline. SIGPIPE stays blocked on this thread meanwhile and a pending one is taken back, so
// that a program that does not read never ends the station.
void Feed(int fd, const std::string& input, Clock::time_point deadline) {
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    sigset_t before;
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &before);
    std::size_t sent = 0;
    while (sent < input.size()) {
        const ssize_t written = write(fd, input.data() + sent, input.size() - sent);
        if (written > 0) {
            sent += static_cast<std::size_t>(written);
            continue;
        }
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written < 0 && errno == EAGAIN) {
            pollfd out{fd, POLLOUT, 0};
            if (poll(&out, 1, MillisecondsLeft(deadline)) > 0) {
                continue;
            }
        }
        break;  // EPIPE (the program closed its input), the deadline, or a fault
    }
    const timespec none{0, 0};
    while (sigtimedwait(&pipeSignal, nullptr, &none) == SIGPIPE) {
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

std::string StatusText(int status) {
    if (WIFEXITED(status)) {
        return WEXITSTATUS(status) == 0
                   ? std::string()
                   : "exited with status " + std::to_string(WEXITSTATUS(status));
    }
    if (WIFSIGNALED(status)) {
        const int signal = WTERMSIG(status);
        const char* name = strsignal(signal);
        return "was killed by signal " + std::to_string(signal) +
               (name != nullptr ? std::string(" (") + name + ")" : std::string());
    }
    return "ended in an unknown way";
}

}  // namespace

HookOutcome RunHook(const std::vector<std::string>& argv, const std::string& input,
                    std::chrono::milliseconds wait) {
    if (argv.empty() || argv.front().empty()) {
        return {"has no program to run"};
    }
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) {
        return {std::string("could not be started: ") + std::strerror(errno)};
    }
    CDescriptor reading(ends[0]);
    CDescriptor writing(ends[1]);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, reading.Get(), STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, STDERR_FILENO, STDOUT_FILENO);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGTERM);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    // Its own group: a timeout kills whatever it started too, and Ctrl+C at the station's
    // terminal is the station's to handle, not the program's.
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(
        &attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
    std::vector<char*> args;
    for (const std::string& word : argv) {
        args.push_back(const_cast<char*>(word.c_str()));
    }
    args.push_back(nullptr);
    pid_t pid = 0;
    const int started = posix_spawnp(&pid, args[0], &actions, &attributes, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    reading.Close();
    if (started != 0) {
        if (started == ENOENT) {
            return {"was not found"};
        }
        return {std::string("could not be started: ") + std::strerror(started)};
    }

    const Clock::time_point deadline = Clock::now() + wait;
    fcntl(writing.Get(), F_SETFL, fcntl(writing.Get(), F_GETFL) | O_NONBLOCK);
    Feed(writing.Get(), input, deadline);
    writing.Close();

    int status = 0;
    for (;;) {
        const pid_t ended = waitpid(pid, &status, WNOHANG);
        if (ended == pid) {
            return {StatusText(status)};
        }
        if (ended < 0 && errno != EINTR) {
            return {std::string("could not be waited for: ") + std::strerror(errno)};
        }
        if (Clock::now() >= deadline) {
            break;
        }
        std::this_thread::sleep_for(kLookPeriod);
    }
    kill(-pid, SIGKILL);
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return {"did not end within " + SecondsText(wait) + " and was killed", true};
}
