// What velnor update and the station make of one update's session events (portrun's
// CUpdateDriver), and the queue a port keeps its events in until the main thread takes them.

#include <gtest/gtest.h>

#include "portrun/EventQueue.h"
#include "portrun/UpdateDriver.h"
#include "update/images/ImageSource.h"

namespace {

ResolvedPort Port() {
    ResolvedPort port;
    port.name = "COM1";
    port.comNumber = 1;
    port.device = "/dev/ttyUSB0";
    return port;
}

session::UpdateIdentified Board1903() {
    return {UpdateIdentity{"1903", false, "PV8", 'H', 9600, 615, 79335}};
}

TEST(UpdateDriverTest, AWriteCutShortCountsOnlyTheBlocksThatWentOutWhole) {
    CUpdateDriver driver(Port(), BuiltInImages(), std::chrono::seconds(300), {"1903"}, 0);
    driver.Started(std::chrono::seconds(60));
    ASSERT_TRUE(driver.Identified(Board1903()));
    EXPECT_EQ(driver.Status().phase, PortPhase::Transferring);
    EXPECT_FALSE(driver.Status().imageDigests.empty());
    driver.BlockSent({200, 615, 0x6400});
    session::UpdateFinished finished;
    finished.result = UpdateOutcome::WriteFailed;
    finished.block = 200;
    finished.address = 0x6400;
    finished.blocksOnLine = 199;
    EXPECT_EQ(driver.Finished(finished), FailureReason::WriteFailed);
    const PortRunStatus& status = driver.Status();
    EXPECT_EQ(status.phase, PortPhase::Failed);
    EXPECT_EQ(status.reason, FailureReason::WriteFailed);
    EXPECT_EQ(status.block, 199u);
    EXPECT_EQ(status.cutBlock, 200u);
    // A first end stands: a later stop does not turn a failure into an interruption.
    EXPECT_FALSE(driver.Fail(FailureReason::Interrupted));
    EXPECT_EQ(driver.Status().reason, FailureReason::WriteFailed);
    // The next receiver starts afresh, with what the port was given.
    driver.Renew();
    EXPECT_EQ(driver.Status().phase, PortPhase::Connecting);
    EXPECT_EQ(driver.Status().block, 0u);
    EXPECT_EQ(driver.Status().port, "COM1");
    EXPECT_EQ(driver.Status().expectedBoards, std::vector<std::string>{"1903"});
    EXPECT_EQ(driver.Status().completionWait, std::chrono::seconds(300));
    EXPECT_FALSE(driver.ClockStarted());
}

// Every way an update ends, as the JSON events and the summary name it; a wait that ran out
// by what it awaited.
TEST(UpdateDriverTest, EachOutcomeHasItsReasonCode) {
    using session::Awaited;
    struct Case {
        UpdateOutcome outcome;
        Awaited awaited;
        std::size_t unfinishedReplyBytes;
        const char* code;
    };
    const Case cases[] = {
        {UpdateOutcome::Completed, Awaited::Nothing, 0, ""},
        {UpdateOutcome::IdentifiedOnly, Awaited::Nothing, 0, ""},
        {UpdateOutcome::UnknownBoard, Awaited::Nothing, 0, "unknown-board"},
        {UpdateOutcome::MissingResource, Awaited::Nothing, 0, "missing-image"},
        {UpdateOutcome::SpeedFixed, Awaited::Nothing, 0, "speed-fixed"},
        {UpdateOutcome::SpeedNotSet, Awaited::Nothing, 0, "speed-not-set"},
        {UpdateOutcome::UnexpectedBoard, Awaited::Nothing, 0, "unexpected-board"},
        {UpdateOutcome::DeviceLost, Awaited::BoardCode, 0, "device-lost"},
        {UpdateOutcome::Interrupted, Awaited::BlockAck, 0, "interrupted"},
        {UpdateOutcome::WriteFailed, Awaited::BlockAck, 0, "write-failed"},
        {UpdateOutcome::TimedOut, Awaited::BoardCode, 0, "no-answer"},
        {UpdateOutcome::TimedOut, Awaited::BoardCode, 60, "reply-unfinished"},
        {UpdateOutcome::TimedOut, Awaited::BlockAck, 0, "ack-timeout"},
        {UpdateOutcome::TimedOut, Awaited::Completion, 0, "completion-timeout"},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(ReasonCode(FailureReasonOf(c.outcome, c.awaited, c.unfinishedReplyBytes)),
                     c.code)
            << c.code;
    }
}

TEST(UpdateDriverTest, RestartsAreBoundedOnlyWhenALimitIsGiven) {
    CUpdateDriver bounded(Port(), BuiltInImages(), {}, {}, 2);
    CUpdateDriver unbounded(Port(), BuiltInImages(), {}, {}, 0);
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(bounded.Identified(Board1903()));
        EXPECT_TRUE(unbounded.Identified(Board1903()));
    }
    EXPECT_FALSE(bounded.Identified(Board1903()));
    EXPECT_EQ(bounded.Status().reason, FailureReason::RestartLoop);
    EXPECT_TRUE(unbounded.Identified(Board1903()));
    EXPECT_EQ(unbounded.Status().phase, PortPhase::Transferring);
}

TEST(UpdateDriverTest, ProgressReachesEachTenthOnce) {
    CUpdateDriver driver(Port(), BuiltInImages(), {}, {}, 0);
    driver.Started({});
    std::vector<std::uint32_t> tenths;
    for (std::uint32_t block = 1; block <= 100; ++block) {
        if (driver.BlockSent({block, 100, block * 128})) {
            tenths.push_back(block);
        }
    }
    EXPECT_EQ(tenths, (std::vector<std::uint32_t>{10, 20, 30, 40, 50, 60, 70, 80, 90, 100}));
}

struct Entry {
    int id;
    bool newTenth = false;
};

TEST(EventQueueTest, ProgressIsFoldedBetweenTenthsAndNewsIsToldOnce) {
    CEventQueue<Entry> queue;
    queue.Push({1}, false);       // a milestone
    queue.Push({2}, true);        // progress
    queue.Push({3}, true);        // replaces 2
    queue.Push({4, true}, true);  // replaces 3, and is kept: it reached a tenth
    queue.Push({5}, true);
    queue.Push({6}, false);
    queue.Push({7}, true);
    EXPECT_TRUE(queue.TakeNews());
    EXPECT_FALSE(queue.TakeNews());
    std::vector<int> ids;
    for (const Entry& entry : queue.Take()) {
        ids.push_back(entry.id);
    }
    EXPECT_EQ(ids, (std::vector<int>{1, 4, 5, 6, 7}));
    // What the main thread took is not folded into: the next progress is queued apart.
    queue.Push({8}, true);
    ASSERT_EQ(queue.Take().size(), 1u);
    EXPECT_FALSE(queue.TakeNews());
}

}  // namespace
