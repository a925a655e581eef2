/*
 * Starts velnor with posix_spawn, captures its output and reaps it. Two memory files become the
 * child's standard output and error, so a long output cannot block it as a full pipe would, and
 * the text can be read while it runs. pid_ is positive as long as the child still has to be reaped
 * and -1 afterwards; Wait, Signal and the destructor all go by it. RunVelnor does the whole round:
 * start, wait, then collect both texts.
 */
#include "VelnorProcess.h"

#include <fcntl.h>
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
#include <utility>

extern char** environ;

namespace {

std::string ReadAll(int fd) {
    std::string text;
    char buffer[65536];
    off_t offset = 0;
    for (;;) {
        // The child's descriptor is a duplicate of this one and shares its file offset, so a plain
        // read or seek would move the place where the child writes next. pread leaves that offset
        // alone, and starting from 0 returns the whole text on each call.
        const ssize_t got = pread(fd, buffer, sizeof buffer, offset);
        if (got <= 0) {
            return text;
        }
        text.append(buffer, static_cast<std::size_t>(got));
        offset += got;
    }
}

}  // namespace

std::string CVelnorProcess::ProgramPath() {
    if (const char* directory = std::getenv("VELNOR_BIN_DIR");
        directory != nullptr && *directory != '\0') {
        return std::string(directory) + "/velnor";
    }
    char self[4096];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    // readlink does not terminate the text, so its length is used. If it fails the path is empty,
    // and the line below yields just "velnor", looked up in the current directory since
    // posix_spawn does not search PATH.
    const std::string path(self, length > 0 ? static_cast<std::size_t>(length) : 0);
    return path.substr(0, path.rfind('/') + 1) + "velnor";
}

pid_t SpawnVelnor(std::vector<std::string> arguments,
                  const std::map<std::string, std::string>& environment, int outFd, int errFd) {
    const std::string program = CVelnorProcess::ProgramPath();
    std::vector<std::string> variables;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        const std::string name = text.substr(0, text.find('='));
        // Inherited variables that the caller sets are left out, so the child does not get two
        // entries of one name.
        if (environment.count(name) == 0) {
            variables.push_back(text);
        }
    }
    for (const auto& [name, value] : environment) {
        variables.push_back(name + "=" + value);
    }
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    // Pointers are taken only once variables is complete: growing it could move the strings and
    // leave them dangling.
    std::vector<char*> envp;
    for (std::string& variable : variables) {
        envp.push_back(variable.data());
    }
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    for (const auto& [fd, target] :
         {std::pair{outFd, STDOUT_FILENO}, std::pair{errFd, STDERR_FILENO}}) {
        if (fd >= 0) {
            // The duplicate lacks the close-on-exec flag, so it survives into velnor while the
            // original closes.
            posix_spawn_file_actions_adddup2(&actions, fd, target);
        } else {
            posix_spawn_file_actions_addopen(&actions, target, "/dev/null", O_WRONLY, 0);
        }
    }
    // The child starts with default signal handling whatever the test runner set.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGTERM);
    sigaddset(&defaults, SIGPIPE);
    // Ignored signals and the signal mask both pass through exec. With SIGINT still blocked,
    // Signal(SIGINT) would stay pending and change nothing.
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes, &none);
    // Without these flags posix_spawn disregards the two sets above.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    pid_t pid = -1;
    const int failed =
        posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // posix_spawn returns the error number itself, so that is what strerror gets, not errno.
    if (failed != 0) {
        throw std::runtime_error("cannot start " + program + ": " + std::strerror(failed));
    }
    return pid;
}

CVelnorProcess::CVelnorProcess(std::vector<std::string> arguments,
                               std::map<std::string, std::string> environment) {
    outFd_ = memfd_create("velnor-stdout", MFD_CLOEXEC);
    errFd_ = memfd_create("velnor-stderr", MFD_CLOEXEC);
    if (outFd_ < 0 || errFd_ < 0) {
        throw std::runtime_error(std::string("memfd_create: ") + std::strerror(errno));
    }
    pid_ = SpawnVelnor(std::move(arguments), environment, outFd_, errFd_);
}

CVelnorProcess::~CVelnorProcess() {
    // The guard matters: kill with pid -1 would signal every process the user may signal.
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (outFd_ >= 0) {
        close(outFd_);
    }
    if (errFd_ >= 0) {
        close(errFd_);
    }
}

// Polls every 10 ms and looks at the child before the clock, so even a zero timeout notices one
// that has already ended. Once it is reaped, later calls return the stored status at once.
int CVelnorProcess::Wait(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (pid_ > 0) {
        int status = 0;
        const pid_t done = waitpid(pid_, &status, WNOHANG);
        if (done == pid_) {
            pid_ = -1;
            status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            break;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
            status_ = -1;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return status_;
}

void CVelnorProcess::Signal(int signal) {
    // An ended child keeps its pid until it is reaped, so this cannot hit a stranger; after
    // reaping the call does nothing.
    if (pid_ > 0) {
        kill(pid_, signal);
    }
}

std::string CVelnorProcess::Output() const {
    return ReadAll(outFd_);
}

std::string CVelnorProcess::Errors() const {
    return ReadAll(errFd_);
}

VelnorRun RunVelnor(std::vector<std::string> arguments,
                    std::map<std::string, std::string> environment,
                    std::chrono::milliseconds timeout) {
    CVelnorProcess velnor(std::move(arguments), std::move(environment));
    // After a timeout the status is -1, but what velnor wrote until then is still returned.
    const int status = velnor.Wait(timeout);
    return {status, velnor.Output(), velnor.Errors()};
}
