// The session's probe clock: a tick is due a period after the start, the timer's start and stop
// reach the front end in order, and a probe stopped twice is reported stopped once.

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "update/engine/Probing.h"
#include "update/session/BoxHold.h"
#include "update/session/ProbeClock.h"

namespace {

using namespace session;

TEST(ProbeClockTest, TheTimerIsReportedOnceStartedAndOnceStopped) {
    std::vector<std::string> events;
    CBoxHold boxes([&events](const SessionEvent& event) {
        const auto* changed = std::get_if<ProbeTimerChanged>(&event);
        events.push_back(changed == nullptr ? "other" : changed->running ? "on" : "off");
    });
    CProbeClock probe(boxes);
    EXPECT_FALSE(probe.Due().has_value());
    EXPECT_FALSE(probe.TakeDueTick());
    const auto before = CProbeClock::Clock::now();
    probe.StartProbing(CProbing::kPeriod);
    ASSERT_TRUE(probe.Due().has_value());
    EXPECT_GE(*probe.Due(), before + CProbing::kPeriod);
    EXPECT_FALSE(probe.TakeDueTick()) << "not due before its period";
    probe.StopProbing();
    probe.StopProbing();
    EXPECT_FALSE(probe.Due().has_value());
    EXPECT_EQ(events, (std::vector<std::string>{"on", "off"}));
}

}  // namespace
