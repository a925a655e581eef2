// The session's thread kept on one processor while it sends blocks, when its options ask for it
// (the window), and let go when the update ends; the hold itself gives back the processors the
// thread had.

#include <pthread.h>
#include <sched.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "EngineFixture.h"
#include "FakeLink.h"
#include "update/headless/HeadlessFrontEnd.h"
#include "update/session/ProcessorHold.h"

namespace {

using namespace std::chrono_literals;

cpu_set_t ThreadProcessors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    pthread_getaffinity_np(pthread_self(), sizeof set, &set);
    return set;
}

// How many of this process's threads may run on one processor only (from /proc).
int ThreadsOnOneProcessor() {
    int count = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream status(task.path() / "status");
        for (std::string line; std::getline(status, line);) {
            if (line.rfind("Cpus_allowed_list:", 0) == 0) {
                const std::string list = line.substr(line.find(':') + 1);
                count += list.find_first_of(",-") == std::string::npos ? 1 : 0;
            }
        }
    }
    return count;
}

// Whether a thread can be held here at all: not with one processor allowed, nor where the
// system refuses to set a thread's processors (setting them to what they are already tells).
bool HoldPossible() {
    cpu_set_t set = ThreadProcessors();
    return CPU_COUNT(&set) >= 2 && pthread_setaffinity_np(pthread_self(), sizeof set, &set) == 0;
}

TEST(ProcessorHoldTest, HoldsToTheProcessorItRunsOnAndGivesBackTheSetBefore) {
    std::thread([] {
        const cpu_set_t before = ThreadProcessors();
        const bool possible = HoldPossible();
        CProcessorHold hold;
        hold.Keep(true);
        if (!possible) {
            EXPECT_FALSE(hold.Held());
        } else {
            ASSERT_TRUE(hold.Held());
            const cpu_set_t held = ThreadProcessors();
            EXPECT_EQ(CPU_COUNT(&held), 1);
            EXPECT_TRUE(CPU_ISSET(sched_getcpu(), &held));
        }
        hold.Keep(false);
        EXPECT_FALSE(hold.Held());
        const cpu_set_t after = ThreadProcessors();
        EXPECT_TRUE(CPU_EQUAL(&after, &before));
    }).join();
}

// A thread allowed one processor already is left as it is, held or let go.
TEST(ProcessorHoldTest, AThreadOnOneProcessorAlreadyIsLeftAsItIs) {
    std::thread([] {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(sched_getcpu(), &one);
        ASSERT_EQ(pthread_setaffinity_np(pthread_self(), sizeof one, &one), 0);
        CProcessorHold hold;
        hold.Keep(true);
        EXPECT_FALSE(hold.Held());
        hold.Keep(true);
        hold.Keep(false);
        const cpu_set_t after = ThreadProcessors();
        EXPECT_TRUE(CPU_EQUAL(&after, &one));
    }).join();
}

// One update's blocks with the session's options as given; the threads held to one processor
// while blocks go out, and after the update ended.
struct HeldThreads {
    int whileTransferring = -1;
    int afterTheEnd = -1;
};

HeldThreads ThreadsHeldDuringAnUpdate(bool keepProcessor) {
    auto line = std::make_shared<CFakeFarEnd>();
    SessionOptions options;
    options.portNumber = 1;
    options.probePorts = false;
    options.keepProcessorWhileTransferring = keepProcessor;
    CHeadlessFrontEnd ui(options, [line](std::int32_t, int) {
        return std::make_unique<CFakeLink<CFakeFarEnd>>(line);
    });
    HeldThreads held;
    EXPECT_TRUE(ui.WaitForConnection(5s));
    const int before = ThreadsOnOneProcessor();
    ui.Session().Update();
    EXPECT_TRUE(ui.RunUntil([&] { return ui.UpdatesStarted() == 1; }, 5s));
    line->Receive(Reply('S', 'S', "1903"));
    EXPECT_TRUE(ui.RunUntil([&] { return ui.BlocksSent() == 1; }, 5s));
    line->Receive(Reply('S', 'X'));
    EXPECT_TRUE(ui.RunUntil([&] { return ui.BlocksSent() == 2; }, 5s));
    // The session looks at the hold each time it waits, as it does now for the next reply.
    ui.RunUntil([&] { return ThreadsOnOneProcessor() > before; }, 1s);
    held.whileTransferring = ThreadsOnOneProcessor() - before;
    line->Lose();
    EXPECT_TRUE(ui.RunUntil([&] { return !ui.Results().empty(); }, 5s));
    ui.RunUntil([&] { return ThreadsOnOneProcessor() == before; }, 1s);
    held.afterTheEnd = ThreadsOnOneProcessor() - before;
    return held;
}

TEST(ProcessorHoldTest, TheSessionHoldsItsThreadWhileTransferringOnlyWhenAskedTo) {
    if (!HoldPossible()) {
        GTEST_SKIP() << "no thread can be held to one processor here (one processor allowed, or "
                        "the system refuses)";
    }
    const HeldThreads asked = ThreadsHeldDuringAnUpdate(true);
    EXPECT_EQ(asked.whileTransferring, 1);
    EXPECT_EQ(asked.afterTheEnd, 0);
    const HeldThreads notAsked = ThreadsHeldDuringAnUpdate(false);
    EXPECT_EQ(notAsked.whileTransferring, 0);
    EXPECT_EQ(notAsked.afterTheEnd, 0);
}

}  // namespace
