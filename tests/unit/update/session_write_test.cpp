// The update session on its own thread with a link that stands in for the serial port, whose
// write of a frame is cut: the update ends there and nothing more is sent until Update.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "EngineFixture.h"
#include "FakeLink.h"
#include "update/headless/HeadlessFrontEnd.h"

namespace {

using namespace std::chrono_literals;

// Hands the session whatever the test queues; counts and cuts the frames it writes.
struct FakeLine : CFakeFarEnd {
    std::atomic<std::size_t> framesSent{0};
    // The next frame does not go out whole: its write stops after 10 bytes.
    std::atomic<bool> cutNext{false};
    std::optional<WriteFailure> failure;  // under mutex
};

// A local terminal's writer thread, whose frame may not go out whole.
class CCuttingLink final : public CFakeLink<FakeLine>, private IQueuedWrites {
public:
    using CFakeLink::CFakeLink;
    IQueuedWrites* QueuedWrites() override { return this; }

private:
    bool WriteInProgress() const override { return false; }
    int WriteDoneDescriptor() const override { return -1; }
    void SetDropEarlyInput(bool) override {}
public:
    void SendBytes(const std::uint8_t*, int length) override {
        FakeLine& line = Far();
        std::lock_guard hold(line.mutex);
        if (line.failure) {
            return;  // refused, as the serial port refuses every frame after a cut one
        }
        ++line.framesSent;
        if (line.cutNext.exchange(false)) {
            line.failure = WriteFailure{10, static_cast<std::size_t>(length),
                                        std::chrono::milliseconds(2410), ETIMEDOUT};
        }
    }
private:
    std::optional<WriteFailure> LastWriteFailure() const override {
        std::lock_guard hold(Far().mutex);
        return Far().failure;
    }
    void ClearWriteFailure() override {
        std::lock_guard hold(Far().mutex);
        Far().failure.reset();
    }
};

class SessionWriteFailureTest : public ::testing::Test {
protected:
    void SetUp() override {
        SessionOptions options;
        options.portNumber = 1;
        options.probePorts = false;
        // Boxes stay open, as they do while the operator has not clicked OK yet.
        ui = std::make_unique<CHeadlessFrontEnd>(
            options,
            [line = line](std::int32_t, int) { return std::make_unique<CCuttingLink>(line); },
            false);
        ASSERT_TRUE(ui->WaitForConnection(5s));
        ui->Session().Update();
        ASSERT_TRUE(ui->RunUntil([&] { return ui->UpdatesStarted() == 1; }, 5s));
    }

    // Many copies of one reply, in chunks as a reader would store them.
    void Flood(const std::vector<std::uint8_t>& reply, int copies) {
        std::vector<std::uint8_t> chunk;
        for (int i = 0; i < copies; ++i) {
            chunk.insert(chunk.end(), reply.begin(), reply.end());
            if (chunk.size() > 1500 || i + 1 == copies) {
                line->Receive(chunk);
                chunk.clear();
            }
        }
    }

    std::shared_ptr<FakeLine> line = std::make_shared<FakeLine>();
    std::unique_ptr<CHeadlessFrontEnd> ui;
};

// A frame that does not go out whole ends the update there: the list says so, nothing more is
// sent (whatever replies come) until the operator gives Update again.
TEST_F(SessionWriteFailureTest, ACutFrameEndsTheUpdateAndHoldsTheLineUntilUpdate) {
    line->Receive(Reply('S', 'S', "1903"));
    ASSERT_TRUE(ui->RunUntil([&] { return ui->BlocksSent() == 1; }, 5s));
    line->Receive(Reply('S', 'X'));
    ASSERT_TRUE(ui->RunUntil([&] { return ui->BlocksSent() == 2; }, 5s));
    line->cutNext = true;
    line->Receive(Reply('S', 'X'));
    ASSERT_TRUE(ui->RunUntil([&] { return !ui->Results().empty(); }, 5s));
    const session::UpdateFinished finished = ui->Results()[0];
    EXPECT_EQ(finished.result, UpdateOutcome::WriteFailed);
    EXPECT_EQ(finished.block, 3u);
    EXPECT_EQ(finished.blocksOnLine, 2u);
    ASSERT_TRUE(finished.writeFailure.has_value());
    EXPECT_EQ(finished.writeFailure->written, 10u);
    ASSERT_FALSE(ui->Lines().empty());
    EXPECT_EQ(ui->Lines().back(),
              "A frame to COM1 could not be written whole. Nothing more was sent; switch the "
              "receiver off, give Update and switch it on.");

    const std::size_t sent = line->framesSent.load();
    Flood(Reply('S', 'X'), 50);
    ASSERT_TRUE(ui->RunUntil([&] { return line->Empty(); }, 5s));
    std::this_thread::sleep_for(200ms);  // room for a frame that should not come
    EXPECT_EQ(line->framesSent.load(), sent);
    EXPECT_EQ(ui->BlocksSent(), 3u);

    // Update starts afresh: the probes go out again.
    ui->Session().Update();
    EXPECT_TRUE(ui->RunUntil([&] { return line->framesSent.load() > sent; }, 5s));
}

}  // namespace
