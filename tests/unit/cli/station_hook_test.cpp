// The end-of-update program (--on-result): a run that succeeds gets the record on its standard
// input; one that fails, is killed, hangs or is not there is reported in words, within its time;
// a port's hook reports each failure with its receiver, in order, off the caller's thread, and a
// stop cuts its runs short; a command that can never run is named before any run.

#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>

#include "cli/output/StationLook.h"
#include "station/HookRun.h"
#include "station/ResultHook.h"

using namespace std::chrono_literals;

namespace {

class HookTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = std::filesystem::temp_directory_path() /
                  ("velnor-hook-" + std::to_string(::getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    std::string Read(const std::string& name) const {
        std::ifstream in(folder_ / name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    std::filesystem::path folder_;
};

TEST_F(HookTest, EveryWayARunEnds) {
    const std::string record =
        "{\"schema\":2,\"port\":\"COM1\",\"pad\":\"" + std::string(200'000, 'x') + "\"}\n";
    const std::string got = (folder_ / "got").string();
    const std::string child = (folder_ / "child").string();
    struct Case {
        const char* name;
        std::vector<std::string> argv;
        const char* failure;  // the start of it; "" when the run succeeds
        std::chrono::milliseconds wait;
    };
    const Case kCases[] = {
        // A record larger than a pipe holds reaches the program whole, through its input.
        {"succeeds", {"sh", "-c", "cat > \"$0\"", got}, "", 10s},
        {"exits with a status", {"sh", "-c", "exit 3"}, "exited with status 3", 10s},
        {"is killed by a signal", {"sh", "-c", "kill -TERM $$"}, "was killed by signal 15", 10s},
        {"is not there", {(folder_ / "no-such-program").string()}, "was not found", 10s},
        {"is no program", {folder_.string()}, "could not be started: Permission denied", 10s},
        {"is not in PATH", {"velnor-no-such-hook"}, "was not found", 10s},
        // It and what it started are killed: the child would otherwise write its file later.
        {"hangs",
         {"sh", "-c", "(sleep 2; echo late > \"$0\") & sleep 30", child},
         "did not end within 0.3 s and was killed",
         300ms},
        // A program that reads nothing is no failure, however large the record.
        {"reads nothing", {"true"}, "", 10s},
    };
    for (const Case& c : kCases) {
        const auto start = std::chrono::steady_clock::now();
        const HookOutcome outcome = RunHook(c.argv, record, c.wait);
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(outcome.failure.rfind(c.failure, 0), 0u) << c.name << ": " << outcome.failure;
        EXPECT_EQ(outcome.failure.empty(), *c.failure == '\0') << c.name;
        EXPECT_LT(took, c.wait + 2s) << c.name;
    }
    EXPECT_EQ(Read("got"), record);
    std::this_thread::sleep_for(2500ms);
    EXPECT_FALSE(std::filesystem::exists(folder_ / "child")) << "the hung run's child lived on";
}

// The caller's blocked signals (a station's threads block SIGINT and SIGTERM) are not the
// program's: a program that waits for SIGTERM gets it.
TEST_F(HookTest, TheProgramStartsWithNoSignalBlocked) {
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGTERM);
    sigset_t before;
    pthread_sigmask(SIG_BLOCK, &stops, &before);
    const HookOutcome outcome = RunHook({"sh", "-c", "kill -TERM $$; sleep 5"}, "", 10s);
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    EXPECT_EQ(outcome.failure.rfind("was killed by signal 15", 0), 0u) << outcome.failure;
}

TEST_F(HookTest, APortsHookReportsEachFailureWithItsReceiver) {
    std::mutex mutex;
    std::vector<std::pair<std::uint64_t, std::string>> failures;
    const std::string seen = (folder_ / "seen").string();
    {
        CResultHook hook(
            {"sh", "-c", "cat >> \"$0\"; grep -q '\"ok\"' \"$0\" && exit 0; exit 1", seen}, 10s,
            [&](std::uint64_t receiver, const std::string& failure) {
                std::lock_guard hold(mutex);
                failures.emplace_back(receiver, failure);
            });
        const auto start = std::chrono::steady_clock::now();
        hook.Run(1, "{\"receiver\":1}");
        hook.Run(2, "\"ok\"");
        // Run returns at once: the programs run on the hook's thread.
        EXPECT_LT(std::chrono::steady_clock::now() - start, 500ms);
        hook.Join();
    }
    EXPECT_EQ(Read("seen"), "{\"receiver\":1}\n\"ok\"\n");
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].first, 1u);
    EXPECT_EQ(failures[0].second, "exited with status 1");
}

// A stop that cannot wait: the run going is killed at once however long its own wait, those
// waiting are not run, and each is reported with its receiver.
TEST_F(HookTest, ACutKillsTheRunGoingAndRunsNoneOfThoseWaiting) {
    std::mutex mutex;
    std::vector<std::pair<std::uint64_t, std::string>> failures;
    const std::filesystem::path started = folder_ / "started";
    CResultHook hook({"sh", "-c", "touch \"$0\"; exec sleep 86400", started.string()}, 24h,
                     [&](std::uint64_t receiver, const std::string& failure) {
                         std::lock_guard hold(mutex);
                         failures.emplace_back(receiver, failure);
                     });
    for (std::uint64_t receiver = 1; receiver <= 3; ++receiver) {
        hook.Run(receiver, "{}");
    }
    for (int look = 0; look < 1000 && !std::filesystem::exists(started); ++look) {
        std::this_thread::sleep_for(10ms);
    }
    ASSERT_TRUE(std::filesystem::exists(started));
    hook.Cut();
    hook.Join();
    EXPECT_EQ(hook.Due(), 0u);
    const std::vector<std::pair<std::uint64_t, std::string>> expected{
        {1, "was still running when the station stopped and was killed"},
        {2, "was not run: the station stopped first"},
        {3, "was not run: the station stopped first"}};
    EXPECT_EQ(failures, expected);
}

// A command that can never run is told apart before the station starts, in words that name it
// and say what to do; one that can run is not refused.
TEST_F(HookTest, ACommandThatCanNeverRunIsNamedBeforeItRuns) {
    const std::string plain = (folder_ / "plain").string();
    std::ofstream(plain) << "#!/bin/sh\n";
    std::filesystem::permissions(
        plain, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    const std::string script = (folder_ / "script").string();
    std::ofstream(script) << "#!/bin/sh\n";
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    const char* savedPath = std::getenv("PATH");
    const std::string keptPath = savedPath != nullptr ? savedPath : "";
    // "plain" is in PATH only as a file that may not run; "script" may.
    setenv("PATH", (folder_.string() + ":" + keptPath).c_str(), 1);
    struct Case {
        std::vector<std::string> argv;
        std::string problem;  // "" when it can run
    };
    const Case kCases[] = {
        {{}, "the command is empty; give the program to run and its arguments"},
        {{"", "x"}, "the program's name (the first word) is empty; give the program to run"},
        {{"velnor-no-such-hook"},
         "the program velnor-no-such-hook is not found in PATH; give its full path (with a '/'), "
         "or install it"},
        {{folder_.string() + "/none"},
         "the program " + folder_.string() + "/none does not exist; give the path of a program"},
        {{folder_.string()},
         "the program " + folder_.string() +
             " is a folder, not a program; give the path of a program"},
        {{plain},
         "the program " + plain +
             " is not an executable file; make it executable (chmod +x) or give another program"},
        {{"plain"},
         "the program plain is found in PATH only where it cannot run (" + plain +
             " is not an executable file); make it executable (chmod +x) or give the path of a "
             "program"},
        {{"script", "a"}, ""},
        {{script}, ""},
        {{"sh", "-c", "exit 3"}, ""},
    };
    for (const Case& c : kCases) {
        EXPECT_EQ(HookProgramProblem(c.argv), c.problem) << (c.argv.empty() ? "" : c.argv[0]);
    }
    savedPath != nullptr ? setenv("PATH", keptPath.c_str(), 1) : unsetenv("PATH");
}

TEST(StationLookTest, PassAndFailInColourOnlyWhereTheTerminalTakesIt) {
    EXPECT_EQ(ResultTag(true, false), "PASS");
    EXPECT_EQ(ResultTag(false, false), "FAIL");
    EXPECT_EQ(ResultTag(true, true), "\x1b[1;32mPASS\x1b[0m");
    EXPECT_EQ(ResultTag(false, true), "\x1b[1;31mFAIL\x1b[0m");
    struct Case {
        const char* noColour;  // nullptr: unset
        const char* term;
        bool terminal;
        bool colour;
    };
    const Case kCases[] = {
        {nullptr, "xterm-256color", true, true},
        {"", "xterm", true, true},
        {"1", "xterm", true, false},
        {nullptr, "xterm", false, false},
        {nullptr, "dumb", true, false},
        {nullptr, nullptr, true, false},
    };
    const char* savedNoColour = std::getenv("NO_COLOR");
    const std::string keptNoColour = savedNoColour != nullptr ? savedNoColour : "";
    const char* savedTerm = std::getenv("TERM");
    const std::string keptTerm = savedTerm != nullptr ? savedTerm : "";
    for (const Case& c : kCases) {
        c.noColour != nullptr ? setenv("NO_COLOR", c.noColour, 1) : unsetenv("NO_COLOR");
        c.term != nullptr ? setenv("TERM", c.term, 1) : unsetenv("TERM");
        EXPECT_EQ(ColourWanted(c.terminal), c.colour)
            << (c.noColour ? c.noColour : "unset") << " " << (c.term ? c.term : "unset");
    }
    savedNoColour != nullptr ? setenv("NO_COLOR", keptNoColour.c_str(), 1) : unsetenv("NO_COLOR");
    savedTerm != nullptr ? setenv("TERM", keptTerm.c_str(), 1) : unsetenv("TERM");
}

TEST(StationLookTest, LinesBeginWithTheLocalTime) {
    const char* savedTz = std::getenv("TZ");
    const std::string keptTz = savedTz != nullptr ? savedTz : "";
    setenv("TZ", "UTC", 1);
    tzset();
    // 2026-12-15T14:03:07.125Z
    const WallTime when = WallTime{} + std::chrono::milliseconds(1797343387125);
    EXPECT_EQ(StampedLine(when, "COM1: receiver 3: completed"),
              "14:03:07 COM1: receiver 3: completed");
    savedTz != nullptr ? setenv("TZ", keptTz.c_str(), 1) : unsetenv("TZ");
    tzset();
}

}  // namespace
