#include "station/HookRun.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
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

bool IsCut(const std::atomic<bool>* cut) {
    return cut != nullptr && cut->load();
}

// Writes what the program will read, until it is all out, the program closed its end, the
// deadline, or the cut. SIGPIPE stays blocked on this thread meanwhile and a pending one is taken
// back, so that a program that does not read never ends the station.
void Feed(int fd, const std::string& input, Clock::time_point deadline,
          const std::atomic<bool>* cut) {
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
        if (written < 0 && errno == EAGAIN && !IsCut(cut) && MillisecondsLeft(deadline) > 0) {
            // Looked at in slices, so that a cut is noticed while the program does not read.
            pollfd out{fd, POLLOUT, 0};
            poll(&out, 1, std::min<int>(MillisecondsLeft(deadline), kLookPeriod.count()));
            continue;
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
                    std::chrono::milliseconds wait, const std::atomic<bool>* cut) {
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
    Feed(writing.Get(), input, deadline, cut);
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
        if (Clock::now() >= deadline || IsCut(cut)) {
            break;
        }
        std::this_thread::sleep_for(kLookPeriod);
    }
    kill(-pid, SIGKILL);
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (IsCut(cut) && Clock::now() < deadline) {
        return {"was still running when the station stopped and was killed", false, true};
    }
    return {"did not end within " + SecondsText(wait) + " and was killed", true};
}

namespace {

// What stands at `path` for a program: empty when it may be run, else why not.
std::string FileProblem(const std::string& path) {
    struct stat file {};
    if (stat(path.c_str(), &file) != 0) {
        return errno == ENOENT || errno == ENOTDIR
                   ? "does not exist"
                   : std::string("cannot be looked at: ") + std::strerror(errno);
    }
    if (S_ISDIR(file.st_mode)) {
        return "is a folder, not a program";
    }
    if (!S_ISREG(file.st_mode) || faccessat(AT_FDCWD, path.c_str(), X_OK, AT_EACCESS) != 0) {
        return "is not an executable file";
    }
    return {};
}

// The folders a name without '/' is looked for in, as posix_spawnp looks: PATH, or the system's
// default when it is unset. An empty entry is the current folder.
std::vector<std::string> SearchFolders() {
    const char* path = std::getenv("PATH");
    const std::string text = path != nullptr ? path : "/bin:/usr/bin";
    std::vector<std::string> folders;
    std::size_t start = 0;
    for (;;) {
        const std::size_t colon = text.find(':', start);
        const std::string folder = text.substr(start, colon - start);
        folders.push_back(folder.empty() ? "." : folder);
        if (colon == std::string::npos) {
            return folders;
        }
        start = colon + 1;
    }
}

}  // namespace

std::string HookProgramProblem(const std::vector<std::string>& argv) {
    if (argv.empty()) {
        return "the command is empty; give the program to run and its arguments";
    }
    const std::string& program = argv.front();
    if (program.empty()) {
        return "the program's name (the first word) is empty; give the program to run";
    }
    if (program.find('/') != std::string::npos) {
        const std::string problem = FileProblem(program);
        if (problem.empty()) {
            return {};
        }
        return "the program " + program + " " + problem +
               (problem == "is not an executable file"
                    ? "; make it executable (chmod +x) or give another program"
                    : "; give the path of a program");
    }
    // Like posix_spawnp: the first executable file of the name wins; another file or folder of
    // that name before it is passed over.
    std::string firstFound;
    for (const std::string& folder : SearchFolders()) {
        const std::string candidate = folder + "/" + program;
        const std::string problem = FileProblem(candidate);
        if (problem.empty()) {
            return {};
        }
        if (firstFound.empty() && problem != "does not exist") {
            firstFound = candidate + " " + problem;
        }
    }
    if (!firstFound.empty()) {
        return "the program " + program + " is found in PATH only where it cannot run (" +
               firstFound + "); make it executable (chmod +x) or give the path of a program";
    }
    return "the program " + program +
           " is not found in PATH; give its full path (with a '/'), or install it";
}
