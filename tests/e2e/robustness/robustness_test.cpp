// What the line and the machine throw at an update: a receiver pulled out mid-transfer, a line
// full of garbage, a lost acknowledgement, replies in single bytes, and more replies at once
// than the receive ring holds. Each run must end in a correct update or a calm stall the
// operator can recover from — never a crash, a spinning thread or a corrupted image.

#include <time.h>

#include "../update/WholeUpdateFixture.h"
#include "update/images/ImageSource.h"

namespace {

// A spinning thread would burn about a whole core; an idle program a few milliseconds.
constexpr double kIdleCpuShareLimit = 0.2;
constexpr std::chrono::milliseconds kIdleWindow = 1s;

double ProcessCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

std::vector<std::uint8_t> ImageH() {
    const EmbeddedImage& h = GetEmbeddedImage('H');
    return {h.bytes, h.bytes + h.lengthWord};
}

class RobustnessTest : public WholeUpdateTest {
protected:
    // Runs the events for the idle window and returns the share of one core the process used.
    double IdleCpuShare() {
        const double before = ProcessCpuSeconds();
        std::this_thread::sleep_for(kIdleWindow);
        return (ProcessCpuSeconds() - before) / std::chrono::duration<double>(kIdleWindow).count();
    }

    void ExpectNormalCompletion() {
        ASSERT_FALSE(ui->MessageBoxes().empty());
        EXPECT_EQ(ui->MessageBoxes().back().text,
                  "Firmware update complete.\r\nPlease turn off the receiver.");
        EXPECT_EQ(ui->Lines().back(), "Please turn off the receiver.");
        EXPECT_EQ(ui->ProgressPosition(), ui->ProgressMaximum());
    }
};

TEST_F(RobustnessTest, ReceiverPulledOutMidTransferThenBack) {
    StartReceiver({"--board", "1300"}, true);
    ui->Session().Update();
    ASSERT_TRUE(ui->RunUntil([&] { return ui->BlocksSent() >= 200; }, kUpdateDeadline));

    sim.reset();  // the far end is gone, as when a USB adapter is pulled out
    // The connection ends as Break connection ends it, and the list says why. The update's end
    // is reported just after the disconnection: the wait takes both.
    ASSERT_TRUE(ui->RunUntil([&] { return !ui->Connected() && !ui->Results().empty(); },
                             kReplyDeadline));
    EXPECT_EQ(ui->Caption(), "No Connection");
    EXPECT_EQ(ui->Lines().back(),
              "The connection to COM1 was lost. Plug the receiver in again and give Link.");
    ASSERT_EQ(ui->Results().size(), 1u);
    EXPECT_EQ(ui->Results()[0].result, UpdateOutcome::DeviceLost);
    EXPECT_GE(ui->Results()[0].block, 200u);
    EXPECT_LT(IdleCpuShare(), kIdleCpuShareLimit);
    EXPECT_TRUE(ui->MessageBoxes().empty());

    // The device comes back (at another path, as a re-plugged adapter may).
    sim = std::make_unique<CSimProcess>(
        std::vector<std::string>{"--board", "1903", "--save", SavePrefix()});
    PointLink(sim->DevicePath());
    ui->Session().Link();
    ASSERT_TRUE(ui->RunUntil([&] { return ui->Connected(); }, kReplyDeadline));
    ui->Session().Update();
    ASSERT_TRUE(RunUntilBox(1));
    ExpectNormalCompletion();
    StopReceiver();
    EXPECT_EQ(ReadFile(SavePrefix() + ".bin"), ImageH());
}

TEST_F(RobustnessTest, MegabyteOfGarbageBeforeTheUpdate) {
    StartReceiver({"--board", "1903", "--line-noise", "1048576"});
    ui->Session().Update();
    ASSERT_TRUE(RunUntilBox(1));
    ExpectNormalCompletion();
    // Probes answered while the garbage was still crossing the line each restart the transfer
    // (the last SS reply wins); acknowledgements of the abandoned starts may repeat the closing
    // step, but nothing else may show.
    for (const auto& box : ui->MessageBoxes()) {
        EXPECT_EQ(box.text, "Firmware update complete.\r\nPlease turn off the receiver.");
    }
    StopReceiver();
    EXPECT_EQ(ReadFile(SavePrefix() + ".bin"), ImageH());
}

TEST_F(RobustnessTest, LostAcknowledgementStallsQuietlyAndUpdateRecovers) {
    StartReceiver({"--board", "1903", "--drop-ack", "100"});
    ui->Session().Update();
    ASSERT_TRUE(
        ui->RunUntil([&] { return ui->ProgressPosition() == 100u * 129; }, kUpdateDeadline));
    EXPECT_LT(IdleCpuShare(), kIdleCpuShareLimit);
    EXPECT_EQ(ui->ProgressPosition(), 100u * 129) << "nothing repeats a block by itself";
    EXPECT_TRUE(ui->MessageBoxes().empty());

    ui->Session().Update();  // the operator's way out: Update again
    ASSERT_TRUE(RunUntilBox(1));
    ExpectNormalCompletion();
    StopReceiver();
    EXPECT_EQ(ReadFile(SavePrefix() + ".bin"), ImageH());
}

TEST_F(RobustnessTest, RepliesInSingleBytesWithGaps) {
    StartReceiver({"--board", "1903", "--split", "1", "--split-gap-us", "50"});
    ui->Session().Update();
    ASSERT_TRUE(RunUntilBox(1));
    ExpectNormalCompletion();
    StopReceiver();
    EXPECT_EQ(ReadFile(SavePrefix() + ".bin"), ImageH());
}

TEST_F(RobustnessTest, FloodOfRepliesLargerThanTheReceiveRing) {
    // 1000 SV replies (9,000 bytes) in one burst, then the SS answer. Every SV stops the
    // probing, so the update starts only if the answer behind them arrives intact.
    StartReceiver({"--board", "1903", "--flood", "1000"});
    ui->Session().Update();
    ASSERT_TRUE(RunUntilBox(1));
    ExpectNormalCompletion();
    const auto summary = StopReceiver();
    EXPECT_EQ(summary.at("probes_answered"), "1");
    EXPECT_EQ(ReadFile(SavePrefix() + ".bin"), ImageH());
}

}  // namespace
