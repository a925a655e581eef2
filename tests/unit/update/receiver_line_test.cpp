// The session's end of the line: opening a port (and refusing one that cannot be used), taking
// whole replies one at a time from what was received, and throwing away what must not be acted
// on.

#include "EngineFixture.h"

namespace {

// Tests CReceiverLine alone, with no engine or session around it. The maker hands it a
// CRecordingLink that shares one LinkLog with the test, which plays the port by setting
// openResult, workersStart and incoming. Bytes can wait in two places, unread in the port or as
// half a reply in the line's decoder, and the tests tell the two apart.
class ReceiverLineTest : public ::testing::Test {
protected:
    // Declared before line, whose maker copies this pointer when it is constructed.
    std::shared_ptr<LinkLog> log = std::make_shared<LinkLog>();
    CReceiverLine line{
        [log = log](std::int32_t, int) { return std::make_unique<CRecordingLink>(log); }, false};
};

TEST_F(ReceiverLineTest, APortThatDidNotOpenOrCannotWriteIsNotOpen) {
    log->openResult = 0;
    EXPECT_FALSE(line.Open(3));
    EXPECT_FALSE(line.IsOpen());
    EXPECT_EQ(line.LastOpen().openError, ENOENT);

    log->openResult = 1;
    // The port itself opens here, but without its workers it could not write, so the whole open
    // counts as failed.
    log->workersStart = 0;
    EXPECT_FALSE(line.Open(3));
    EXPECT_FALSE(line.IsOpen());
    EXPECT_FALSE(line.LastOpen().opened);
    EXPECT_EQ(line.LastOpen().openError, EAGAIN);

    log->workersStart = 1;
    EXPECT_TRUE(line.Open(3));
    EXPECT_EQ(log->openedPort, 3);
    EXPECT_EQ(line.LastOpen().device, "/dev/recording");
}

TEST_F(ReceiverLineTest, RepliesComeOneAtATimeAndTheRestWaitsInThePort) {
    ASSERT_TRUE(line.Open(1));
    const std::vector<std::uint8_t> first = Reply('S', 'S', "1903");
    const std::vector<std::uint8_t> second = Reply('S', 'X');
    log->incoming = first;
    log->incoming.insert(log->incoming.end(), second.begin(), second.begin() + 4);

    auto reply = line.NextReply();
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->idLetter, 'S');
    EXPECT_EQ(log->incoming.size(), 4u) << "the bytes behind the reply stay unread";
    EXPECT_FALSE(line.NextReply().has_value()) << "half a reply waits in the decoder";
    // Only the port's unread bytes count as pending; the four bytes already in the decoder do not.
    EXPECT_FALSE(line.HasPendingBytes());

    log->incoming.assign(second.begin() + 4, second.end());
    reply = line.NextReply();
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->idLetter, 'X');
}

TEST_F(ReceiverLineTest, DiscardDropsTheUnreadBytesAndTheHalfReply) {
    ASSERT_TRUE(line.Open(1));
    const std::vector<std::uint8_t> reply = Reply('S', 'V');
    log->incoming.assign(reply.begin(), reply.begin() + 5);
    EXPECT_FALSE(line.NextReply().has_value());
    log->incoming.assign(reply.begin() + 5, reply.end());
    // The count covers what was unread in the port, not the five bytes the decoder had taken:
    // those are dropped without being counted.
    EXPECT_EQ(line.DiscardReceived(), reply.size() - 5);
    EXPECT_FALSE(line.HasPendingBytes());

    log->incoming = reply;
    const auto next = line.NextReply();
    ASSERT_TRUE(next.has_value()) << "the decoder started afresh";
    EXPECT_EQ(next->idLetter, 'V');

    line.Close();
    log->incoming = reply;
    EXPECT_FALSE(line.NextReply().has_value());
    line.Write(CommandFrame{});
    EXPECT_TRUE(log->frames.empty()) << "a closed line writes nothing";
}

}  // namespace
