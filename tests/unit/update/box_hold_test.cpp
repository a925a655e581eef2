// The session's boxes on their way to the front end: a box passes at once and holds nothing, a
// failed device call's box holds what follows until it is closed, and floods are bounded (two
// boxes open at most; the same event boxed at most twice until every box is closed and the line
// read out).

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "update/engine/OperatorAcknowledgement.h"
#include "update/session/BoxHold.h"

namespace {

using namespace session;

// What reached the front end: "box N" for an event with id N, "news" for one without, "other"
// for the session's own events.
class BoxHoldTest : public ::testing::Test {
protected:
    // Reports `event` as the route does: an id from the hold for one the operator must
    // acknowledge, then the event.
    std::optional<int> Report(const UpdateEvent& event) {
        std::optional<int> id;
        if (NeedsAcknowledgement(event)) {
            id = boxes.TakeAcknowledgement(event);
        }
        boxes.Emit(EngineReported{event, id});
        return id;
    }

    std::vector<std::string> seen;
    CBoxHold boxes{[this](const SessionEvent& event) {
        const auto* reported = std::get_if<EngineReported>(&event);
        if (reported == nullptr) {
            seen.push_back("other");
        } else if (reported->acknowledgeId) {
            seen.push_back("box " + std::to_string(*reported->acknowledgeId));
        } else {
            seen.push_back("news");
        }
    }};
};

const UpdateEvent kCompleted = engine::Completed{engine::CompletedBy::LastBlock, 129};

TEST_F(BoxHoldTest, ABoxPassesAtOnceAndWhatFollowsItToo) {
    const std::optional<int> first = Report(kCompleted);
    ASSERT_TRUE(first.has_value());
    EXPECT_TRUE(boxes.Open());
    EXPECT_FALSE(boxes.Holding());
    boxes.Emit(ProbeTimerChanged{true});
    // A box raised while the first is open comes over it.
    const std::optional<int> second = Report(engine::BoardUnknown{"XQ9"});
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(seen, (std::vector<std::string>{"box " + std::to_string(*first), "other",
                                              "box " + std::to_string(*second)}));
    EXPECT_FALSE(boxes.Close(*first).has_value()) << "held nothing";
    EXPECT_FALSE(boxes.Close(*second).has_value());
    EXPECT_FALSE(boxes.Open());
}

TEST_F(BoxHoldTest, AFailedDeviceCallHoldsWhatFollowsUntilItIsClosed) {
    const std::optional<int> failure = Report(engine::DeviceCallFailed{"SetCommState() failed"});
    ASSERT_TRUE(failure.has_value());
    EXPECT_TRUE(boxes.Holding());
    Report(engine::Identified{});
    boxes.Emit(ProbeTimerChanged{false});
    EXPECT_EQ(seen.size(), 1u) << "what the step does after its box waits for OK";
    EXPECT_TRUE(boxes.Close(*failure).has_value());
    EXPECT_FALSE(boxes.Holding());
    EXPECT_EQ(seen, (std::vector<std::string>{"box " + std::to_string(*failure), "news", "other"}));
}

TEST_F(BoxHoldTest, NeverMoreThanTwoBoxesAreOpen) {
    ASSERT_TRUE(Report(engine::BoardUnknown{"XQ7"}).has_value());
    const std::optional<int> second = Report(engine::BoardUnknown{"XQ8"});
    ASSERT_TRUE(second.has_value());
    EXPECT_FALSE(Report(engine::BoardUnknown{"XQ9"}).has_value());
    EXPECT_FALSE(Report(engine::DeviceCallFailed{"SetCommState() failed"}).has_value());
    EXPECT_FALSE(boxes.Holding()) << "a failure with no box holds nothing";
    boxes.Close(*second);
    EXPECT_TRUE(Report(engine::BoardUnknown{"XQ9"}).has_value()) << "room again";
}

// The operator closes each box as it comes while replies that each complete the update go on
// arriving: the box comes twice, then the rest are news, until the line is read out.
TEST_F(BoxHoldTest, TheSameEventIsBoxedTwiceUntilTheLineIsReadOut) {
    for (int i = 0; i < 2; ++i) {
        const std::optional<int> id = Report(kCompleted);
        ASSERT_TRUE(id.has_value());
        boxes.Close(*id);
    }
    EXPECT_TRUE(boxes.CatchingUp());
    EXPECT_FALSE(Report(kCompleted).has_value());
    EXPECT_TRUE(Report(engine::BoardUnknown{"XQ9"}).has_value()) << "another event is boxed";
    // A box still open: the bound does not start afresh.
    boxes.CaughtUp();
    EXPECT_FALSE(Report(kCompleted).has_value());
}

TEST_F(BoxHoldTest, TheBoundStartsAfreshOnceTheLineIsReadOut) {
    for (int i = 0; i < 2; ++i) {
        boxes.Close(*Report(kCompleted));
    }
    boxes.CaughtUp();
    EXPECT_FALSE(boxes.CatchingUp());
    EXPECT_TRUE(Report(kCompleted).has_value());
}

TEST_F(BoxHoldTest, OnReleaseWhatWaitedGoesOutAsNews) {
    const std::optional<int> failure = Report(engine::DeviceCallFailed{"SetCommState() failed"});
    ASSERT_TRUE(failure.has_value());
    Report(kCompleted);
    boxes.Release();
    EXPECT_FALSE(boxes.Open());
    EXPECT_EQ(seen, (std::vector<std::string>{"box " + std::to_string(*failure), "news"}));
}

}  // namespace
