/*
 * Measures start-up by having the program start itself. The parent spawns its own executable with
 * a pipe in place of standard output, and the clock runs from just before the spawn until the
 * first bytes arrive; the child builds the application, reports from its event loop and quits. The
 * word "shown" is all that passes between the two, so it must be the child's first output.
 */
#include "ProgramStartup.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "app/FenroApp.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kStartupRuns = 5;

// Spawns this program with --startup and times it until it prints "shown".
double TimeOneStartup(const char* self) {
    int out[2];
    if (pipe(out) != 0) {
        return -1;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    char startup[] = "--startup";
    char* arguments[] = {const_cast<char*>(self), startup, nullptr};
    pid_t pid = 0;
    const Clock::time_point start = Clock::now();
    const int spawned = posix_spawn(&pid, self, &actions, nullptr, arguments, environ);
    posix_spawn_file_actions_destroy(&actions);
    // Without this the parent would hold a write end itself, and a child that exits without
    // printing would leave the read blocked instead of ending it with 0.
    close(out[1]);
    double seconds = -1;
    if (spawned == 0) {
        char buffer[16] = {};
        if (read(out[0], buffer, sizeof buffer - 1) > 0 &&
            std::string(buffer).rfind("shown", 0) == 0) {
            seconds = std::chrono::duration<double>(Clock::now() - start).count();
        }
        int status = 0;
        waitpid(pid, &status, 0);
    }
    close(out[0]);
    return seconds;
}

}  // namespace

int StartupChild(int argc, char* argv[]) {
    QApplication application(argc, argv);
    CFenroApp app;
    if (!app.InitInstance()) {
        return 1;
    }
    // The timer fires only once exec() is running, where quit() takes effect; the flush is needed
    // because standard output is a pipe here and would be buffered.
    QTimer::singleShot(0, [] {
        std::printf("shown\n");
        std::fflush(stdout);
        QApplication::quit();
    });
    return app.ExitInstance(QApplication::exec());
}

void ReportStartup(const char* self, const char* what) {
    std::vector<double> times;
    for (int i = 0; i < kStartupRuns; ++i) {
        times.push_back(TimeOneStartup(self));
    }
    std::sort(times.begin(), times.end());
    std::printf("start-up to shown window, %-22s min %6.0f ms, median %6.0f ms\n", what,
                times.front() * 1000, times[times.size() / 2] * 1000);
}
