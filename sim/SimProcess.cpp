/*
 * Spawns the simulator as a child process, collects what it prints through a pipe, and makes sure
 * it is ended and reaped. The constructor reads the pipe up to the first newline to get the device
 * path; Stop signals the child, drains the same pipe into the same buffer and then reaps, and the
 * destructor goes through Stop before it closes the descriptors. Reading and reaping both take an
 * absolute deadline, so the two steps of a stop share one time budget.
 */
#include "sim/SimProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kProgramName = "velnor-receiver-sim";
// How often a process that has closed its output is looked at until it has ended.
constexpr std::chrono::milliseconds kReapPollInterval{5};

std::string ErrnoText(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
}

// Clamped at zero because poll takes a negative timeout as no limit. Whole milliseconds are cut
// off, not rounded: 0.9 ms left gives 0.
int MillisecondsUntil(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left < 0 ? 0 : static_cast<int>(left);
}

// posix_spawn's helper objects, released on every path.
class CSpawnSetup {
public:
    CSpawnSetup() {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attributes);
    }
    ~CSpawnSetup() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
    // A copy would make two destructors release the same spawn objects.
    CSpawnSetup(const CSpawnSetup&) = delete;
    CSpawnSetup& operator=(const CSpawnSetup&) = delete;

    posix_spawn_file_actions_t actions{};
    posix_spawnattr_t attributes{};
};

}  // namespace

std::string CSimProcess::ProgramPath() {
    if (const char* directory = std::getenv("VELNOR_BIN_DIR");
        directory != nullptr && *directory != '\0') {
        return std::string(directory) + "/" + kProgramName;
    }
    char self[4096];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) {
        return kProgramName;
    }
    // readlink writes no terminating zero, so the length it returns sets the end of the path.
    std::string path(self, static_cast<std::size_t>(length));
    // With /a/b/test the part kept is /a/b/. Without a slash, npos + 1 wraps to 0 and the bare
    // program name is left.
    return path.substr(0, path.rfind('/') + 1) + kProgramName;
}

CSimProcess::CSimProcess(std::vector<std::string> arguments) {
    const std::string program = ProgramPath();
    int outputPipe[2];
    // Close-on-exec keeps both ends out of other children: a write end inherited elsewhere would
    // hold back the end of file that Stop reads for. The copy dup2 makes for the child's standard
    // output does not carry the flag.
    if (pipe2(outputPipe, O_CLOEXEC) != 0) {
        throw std::runtime_error(ErrnoText("pipe2"));
    }
    outputFd_ = outputPipe[0];
    errorFd_ = memfd_create("velnor-receiver-sim-stderr", MFD_CLOEXEC);
    if (errorFd_ < 0) {
        // The text is built before the closes, which may change errno.
        const std::string text = ErrnoText("memfd_create");
        close(outputPipe[0]);
        close(outputPipe[1]);
        throw std::runtime_error(text);
    }

    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (std::string& argument : arguments) {
        // These pointers reach into program and arguments, so neither may change before the spawn.
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);

    int failure = 0;
    {
        CSpawnSetup setup;
        posix_spawn_file_actions_addopen(&setup.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&setup.actions, outputPipe[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&setup.actions, errorFd_, STDERR_FILENO);
        // Whatever the test process blocks or ignores, the simulator must hear its stop signals.
        sigset_t none;
        sigemptyset(&none);
        sigset_t defaults;
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGINT);
        sigaddset(&defaults, SIGTERM);
        sigaddset(&defaults, SIGPIPE);
        posix_spawnattr_setsigmask(&setup.attributes, &none);
        posix_spawnattr_setsigdefault(&setup.attributes, &defaults);
        posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
        failure = posix_spawn(&pid_, program.c_str(), &setup.actions, &setup.attributes,
                              argv.data(), environ);
    }
    // While this process held a write end, the pipe would never report its end.
    close(outputPipe[1]);
    // posix_spawn returns its error number, so the message is made from that and not from errno.
    if (failure != 0) {
        pid_ = -1;
        ended_ = true;
        close(outputFd_);
        close(errorFd_);
        throw std::runtime_error("cannot start " + program + ": " + std::strerror(failure));
    }

    ReadOutputUntil(Clock::now() + kStartTimeout, false);
    const std::size_t lineEnd = output_.find('\n');
    if (lineEnd == std::string::npos) {
        // A throwing constructor runs no destructor, so the child and both descriptors are dealt
        // with here. The deadline given to Reap has already passed, so it does not poll; the error
        // text is read after the child's end, when it is complete, and before its descriptor is
        // closed.
        kill(pid_, SIGKILL);
        Reap(Clock::now());
        const std::string errors = ErrorOutput();
        close(outputFd_);
        close(errorFd_);
        throw std::runtime_error(program + " printed no device path: " + errors);
    }
    devicePath_ = output_.substr(0, lineEnd);
}

CSimProcess::~CSimProcess() {
    Stop();
    close(outputFd_);
    close(errorFd_);
}

const std::string& CSimProcess::DevicePath() const {
    return devicePath_;
}

std::string CSimProcess::Stop() {
    // Once reaped, the pid may belong to another process, so it must not be signalled again.
    if (!ended_) {
        const Clock::time_point deadline = Clock::now() + kStopTimeout;
        kill(pid_, SIGTERM);
        // Draining comes before reaping, since a child blocked on a full pipe could not end.
        ReadOutputUntil(deadline, true);
        Reap(deadline);
    }
    return output_;
}

std::string CSimProcess::ErrorOutput() const {
    std::string text;
    char buffer[4096];
    off_t offset = 0;
    while (true) {
        // pread leaves the file offset alone; the child's standard error shares it, and moving it
        // would shift where the child writes next.
        const ssize_t count = pread(errorFd_, buffer, sizeof buffer, offset);
        if (count <= 0) {
            break;
        }
        text.append(buffer, static_cast<std::size_t>(count));
        offset += count;
    }
    return text;
}

void CSimProcess::ReadOutputUntil(Clock::time_point deadline, bool toEnd) {
    char buffer[4096];
    // Without toEnd one newline is enough; text read beyond it stays in output_ for Stop to
    // return.
    while (toEnd || output_.find('\n') == std::string::npos) {
        pollfd output{outputFd_, POLLIN, 0};
        const int ready = poll(&output, 1, MillisecondsUntil(deadline));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0) {
            return;  // time is up
        }
        const ssize_t count = read(outputFd_, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            return;  // the simulator closed its output: it is ending
        }
        output_.append(buffer, static_cast<std::size_t>(count));
    }
}

void CSimProcess::Reap(Clock::time_point deadline) {
    while (true) {
        int status = 0;
        const pid_t done = waitpid(pid_, &status, WNOHANG);
        // A failure other than EINTR means there is no child left to wait for, so it counts as
        // ended.
        if (done == pid_ || (done < 0 && errno != EINTR)) {
            break;
        }
        if (Clock::now() >= deadline) {
            kill(pid_, SIGKILL);
            // This wait can block, as SIGKILL cannot be caught or ignored.
            while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
            }
            break;
        }
        std::this_thread::sleep_for(kReapPollInterval);
    }
    ended_ = true;
}

std::map<std::string, std::string> CSimProcess::ParseSummary(const std::string& text) {
    std::map<std::string, std::string> values;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        const std::string line = text.substr(start, end - start);
        // Only the first ": " splits, so "a: b: c" gives key a and value "b: c". A line with an
        // empty key is dropped, and a repeated key keeps its last value.
        if (const std::size_t colon = line.find(": "); colon != std::string::npos && colon > 0) {
            values[line.substr(0, colon)] = line.substr(colon + 2);
        }
        start = end + 1;
    }
    return values;
}
