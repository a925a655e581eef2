/*
 * Checks that a manual-reset event and its pollable descriptor stay set until reset, and that
 * setting it from another thread ends a wait.
 */
#include <gtest/gtest.h>

#include <poll.h>

#include <chrono>
#include <thread>

#include "serial/ManualResetEvent.h"

namespace {

using namespace std::chrono_literals;

bool Readable(const CManualResetEvent& event) {
    pollfd entry{event.fd(), POLLIN, 0};
    // The zero timeout only samples the state; poll also returns 1 for an error alone, hence the
    // POLLIN test.
    return poll(&entry, 1, 0) == 1 && (entry.revents & POLLIN) != 0;
}

TEST(ManualResetEventTest, StaysSetUntilResetAndItsDescriptorFollows) {
    for (const bool initiallySet : {false, true}) {
        SCOPED_TRACE(initiallySet ? "starts set" : "starts unset");
        CManualResetEvent event(initiallySet);
        ASSERT_TRUE(event.IsValid());
        EXPECT_EQ(event.IsSet(), initiallySet);
        EXPECT_EQ(Readable(event), initiallySet);
        event.Set();
        // Sets do not add up: the single Reset below must clear both.
        event.Set();
        EXPECT_TRUE(event.Wait(0ms));
        EXPECT_TRUE(event.Wait(0ms)) << "waiting does not consume the event";
        EXPECT_TRUE(Readable(event));
        event.Reset();
        EXPECT_FALSE(event.IsSet());
        EXPECT_FALSE(Readable(event));
        EXPECT_FALSE(event.Wait(20ms));
    }
}

TEST(ManualResetEventTest, SetFromAnotherThreadWakesAWaiter) {
    CManualResetEvent event;
    std::thread setter([&] {
        std::this_thread::sleep_for(20ms);
        event.Set();
    });
    // Far above the setter's 20 ms delay, so a slow machine still passes.
    EXPECT_TRUE(event.Wait(10000ms));
    setter.join();
}

}  // namespace
