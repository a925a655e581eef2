#pragma once
// Runs the built `velnor` program as a child process, as a script would: its own arguments,
// XDG_CONFIG_HOME pointing at a test's folder, standard output and standard error captured in
// memory files, standard input from /dev/null.
//
// Not thread-safe: one thread owns an instance.

#include <sys/types.h>

#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

// Starts $VELNOR_BIN_DIR/velnor (else beside the running executable) with `arguments` and these
// variables set in its environment: standard input from /dev/null, standard output and error on
// outFd and errFd (-1: /dev/null), default signal handling. Returns its pid; throws
// std::runtime_error when it cannot start.
pid_t SpawnVelnor(std::vector<std::string> arguments,
                  const std::map<std::string, std::string>& environment, int outFd, int errFd);

class CVelnorProcess {
public:
    // Starts $VELNOR_BIN_DIR/velnor (else beside the running executable) with `arguments`, and
    // these variables set in its environment. Throws std::runtime_error when it cannot start.
    CVelnorProcess(std::vector<std::string> arguments,
                   std::map<std::string, std::string> environment);
    // Kills it if it still runs.
    ~CVelnorProcess();
    CVelnorProcess(const CVelnorProcess&) = delete;
    CVelnorProcess& operator=(const CVelnorProcess&) = delete;

    // Waits for the end; the exit status, or -1 when it did not end in time (then it is killed)
    // or ended by a signal.
    int Wait(std::chrono::milliseconds timeout);
    void Signal(int signal);

    // What it wrote so far.
    std::string Output() const;
    std::string Errors() const;

    static std::string ProgramPath();

private:
    pid_t pid_ = -1;
    int outFd_ = -1;
    int errFd_ = -1;
    int status_ = -1;
};

// Runs velnor to its end (at most `timeout`).
struct VelnorRun {
    int status;
    std::string output;
    std::string errors;
};
VelnorRun RunVelnor(std::vector<std::string> arguments,
                    std::map<std::string, std::string> environment,
                    std::chrono::milliseconds timeout);

// Waits until `done` holds (what velnor printed, say) or the deadline passes; returns whether
// it held.
template <typename Condition>
inline bool WaitUntil(Condition done, std::chrono::milliseconds deadline) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}
