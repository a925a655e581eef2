#pragma once
// Runs the simulated receiver (velnor-receiver-sim) for a test or a benchmark.
//
// The program is looked for in $VELNOR_BIN_DIR, else beside the running executable. It is
// started directly (posix_spawn, no shell) with standard input from /dev/null, standard output
// on a pipe (its first line is the device path, the rest the summary at exit) and standard error
// kept in memory, so a --verbose simulator never blocks on a full pipe.
//
// Not thread-safe: one thread owns an instance. Any number of instances may run at once.

#include <sys/types.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

class CSimProcess {
public:
    // How long the simulator may take to print its device path.
    static constexpr std::chrono::milliseconds kStartTimeout{5000};
    // How long it may take to print its summary and end after SIGTERM; then it is killed.
    static constexpr std::chrono::milliseconds kStopTimeout{10000};

    // Starts bin/velnor-receiver-sim with these arguments and waits for its device-path line.
    // Throws std::runtime_error, with what the simulator wrote to standard error, when it cannot
    // be started, ends, or prints no path in time.
    explicit CSimProcess(std::vector<std::string> arguments);
    // Stops it if still running (SIGTERM, then SIGKILL after kStopTimeout).
    ~CSimProcess();
    CSimProcess(const CSimProcess&) = delete;
    CSimProcess& operator=(const CSimProcess&) = delete;

    // The slave device the simulator plays the receiver on, such as /dev/pts/5.
    const std::string& DevicePath() const;

    // SIGTERM, wait for the end, and return everything it printed on standard output: the
    // device path line, then the summary. A second call returns the same text.
    std::string Stop();

    // What it wrote to standard error so far (the --verbose lines, error messages).
    std::string ErrorOutput() const;

    // The "key: value" lines of a summary, as a map; other lines are passed over.
    static std::map<std::string, std::string> ParseSummary(const std::string& text);

    // Where the simulator program is taken from.
    static std::string ProgramPath();

private:
    void ReadOutputUntil(std::chrono::steady_clock::time_point deadline, bool toEnd);
    void Reap(std::chrono::steady_clock::time_point deadline);

    pid_t pid_ = -1;
    int outputFd_ = -1;  // read end of the standard output pipe
    int errorFd_ = -1;   // memory file holding standard error
    bool ended_ = false;
    std::string output_;
    std::string devicePath_;
};
