#pragma once
// One run of an end-of-update program (`--on-result`): started without a shell, in its own
// process group, with `input` on its standard input through a pipe, its standard output sent to
// standard error (so that a --json stream stays JSON) and standard error shared. It gets `wait`
// to end; after that it is killed (SIGKILL to its whole group) and reaped. `cut`, when given and
// set (from any thread) meanwhile, kills it the same way at once: the station is stopping.
//
// The program is looked for in PATH unless its name holds a '/'. It starts with no signal
// blocked and SIGPIPE, SIGINT and SIGTERM at their defaults, whatever the calling thread has.
// A program that does not read its input is no failure: what it left unread is dropped.
//
// Blocking: returns when the program has ended. Any thread; nothing shared.

#include <atomic>
#include <chrono>
#include <string>
#include <vector>

// How a run ended: `failure` is empty when the program exited with status 0, otherwise the
// words for what went wrong ("exited with status 3", "was not found", ...).
struct HookOutcome {
    std::string failure;
    bool timedOut = false;
    bool cutShort = false;  // killed because `cut` was set
};

HookOutcome RunHook(const std::vector<std::string>& argv, const std::string& input,
                    std::chrono::milliseconds wait, const std::atomic<bool>* cut = nullptr);

// Why `argv` can never run, checked before a station starts (so that a command that would fail
// for every record is refused, not run and failed each time): an empty program word, a program
// not found (in PATH when its name holds no '/', as RunHook looks for it), a folder or a file that
// may not be executed. The words say which word and what to do; empty when it can be started.
// Reads the file system; any thread.
std::string HookProgramProblem(const std::vector<std::string>& argv);
