// Whole updates, engine and real serial port against the simulated receiver: the bytes that
// reach the receiver, the line speed it sees, and the operator's lines and boxes.

#include "WholeUpdateFixture.h"

#include "update/images/ImageSource.h"

namespace {

// Whole line lists are compared with these, so the blank after the first row of dashes counts; the
// separator rows added later in the tests have none.
const std::vector<std::string> kPromptLines{"----------------------------------------- ",
                                            "Turn off the receiver.", "Please wait for a moment...",
                                            "Turn on the receiver."};

// The shown texts and the progress are checked while the front end still runs; the received bytes
// are compared only after both sides have been stopped.
TEST_F(WholeUpdateTest, NormalUpdateDeliversImageHExactly) {
    StartReceiver({"--board", "1903", "--ignore-probes", "2", "--banner"});
    ui->Session().Update();
    ASSERT_TRUE(RunUntilBox(1));

    std::vector<std::string> expected = kPromptLines;
    for (const char* line :
         {"-----------------------------------------", "Begin to update PV8...", "Boot ID: 1903",
          "Address: DE00", "-----------------------------------------", "Firmware update complete.",
          "Please turn off the receiver."}) {
        expected.push_back(line);
    }
    EXPECT_EQ(ui->Lines(), expected);
    EXPECT_EQ(ui->ProgressPosition(), 79335u);
    // Indexing box 0 relies on the asserted wait above. The box holds in one text, joined by a
    // line break, what the list shows as two lines.
    EXPECT_EQ(ui->MessageBoxes()[0].text,
              "Firmware update complete.\r\nPlease turn off the receiver.");
    EXPECT_FALSE(ui->TimerRunning(2));

    // The simulator writes the saved file, so it is stopped before the file is read. StopReceiver
    // stops the front end first and the simulator after it.
    StopReceiver();
    const EmbeddedImage& h = GetEmbeddedImage('H');
    // The comparison covers the first lengthWord bytes of the image and nothing more, so a
    // missing, extra or changed byte fails. A file that cannot be opened reads as empty and fails
    // the same way.
    EXPECT_EQ(ReadFile(SavePrefix() + ".bin"),
              std::vector<std::uint8_t>(h.bytes, h.bytes + h.lengthWord));
}

// Here the closing separator follows the completion lines, where the 1903 run has it before them,
// and two images arrive instead of one.
TEST_F(WholeUpdateTest, DualModeUpdateEndsOnTheCompletionReply) {
    StartReceiver({"--board", "1300"});
    ui->Session().Update();
    ASSERT_TRUE(RunUntilBox(1));

    std::vector<std::string> expected = kPromptLines;
    for (const char* line :
         {"-----------------------------------------", "Begin to update PV8R...", "Boot ID: 1300",
          "Address: FA280", "Updating firmware,please wait.............",
          "Firmware update complete.", "Please turn off the receiver.",
          "-----------------------------------------"}) {
        expected.push_back(line);
    }
    EXPECT_EQ(ui->Lines(), expected);
    EXPECT_EQ(ui->ProgressPosition(), 1458308u);
    EXPECT_EQ(ui->MessageBoxes()[0].caption, "Velnor Update");
    // A box on show does not prove that an outcome has been recorded, and reading element 0 of an
    // empty list would be undefined, so the result gets a wait of its own.
    ASSERT_TRUE(ui->RunUntil([&] { return !ui->Results().empty(); }, kReplyDeadline));
    EXPECT_EQ(ui->Results()[0].result, UpdateOutcome::Completed);

    StopReceiver();
    // Each image is saved under its own suffix on the common prefix, so both files have to match
    // for the update to count as delivered.
    const auto pxa = BuiltInImages().ResourceImage("PXA271", 157).value();
    const auto fpga = BuiltInImages().ResourceImage("FPGA", 158).value();
    EXPECT_EQ(ReadFile(SavePrefix() + "-PXA271.bin"),
              std::vector<std::uint8_t>(pxa.begin(), pxa.end()));
    EXPECT_EQ(ReadFile(SavePrefix() + "-FPGA.bin"),
              std::vector<std::uint8_t>(fpga.begin(), fpga.end()));
}

// Each row gives a board and the line speed expected during its transfer. LineSpeed returns B0
// when the device cannot be read, which matches no row.
TEST_F(WholeUpdateTest, SpeedRulesAsTheReceiverSeesThem) {
    struct Row {
        const char* board;
        speed_t during;
    };
    for (const Row row : {Row{"19s5", B115200}, Row{"1955", B9600}, Row{"62S3", B115200}}) {
        SCOPED_TRACE(row.board);
        StartReceiver({"--board", row.board, "--drop-ack", "3"});
        ui->Session().Update();
        // Seven lines are the four prompts and the first three of the opening group, which in the
        // 1903 run end with the boot ID. By then the board code has been taken.
        ASSERT_TRUE(ui->RunUntil([&] { return ui->Lines().size() >= 7; }, kReplyDeadline));
        EXPECT_EQ(LineSpeed(sim->DevicePath()), row.during);
        // Update again: the probing goes back to 9600 whatever the transfer left.
        ui->Session().Update();
        // The first Update counted as one, so a count of two shows that the second has begun
        // before the speed is read. For 1955 both readings are 9600; the other two rows prove the
        // drop from 115200.
        ASSERT_TRUE(ui->RunUntil([&] { return ui->UpdatesStarted() == 2; }, kReplyDeadline));
        EXPECT_EQ(LineSpeed(sim->DevicePath()), B9600);
        // StartReceiver replaces the simulator before the front end. Without these resets the next
        // row would destroy the simulator while the old front end was still using its port.
        ui.reset();
        sim.reset();
    }
}

TEST_F(WholeUpdateTest, UnknownBoardShowsTheErrorAndSendsNoBlock) {
    StartReceiver({"--board", "19S6"});
    ui->Session().Update();
    ASSERT_TRUE(RunUntilBox(1, kReplyDeadline));
    EXPECT_EQ(ui->MessageBoxes()[0].text, "Can't find the version of 19S6, please comfirm again!");
    EXPECT_EQ(ui->MessageBoxes()[0].caption, "错误");
    EXPECT_FALSE(ui->TimerRunning(2));
    std::this_thread::sleep_for(
        700ms);  // two more ticks would have gone out had the probing gone on
    const auto summary = StopReceiver();
    // Summary values are text, hence the quoted numbers, and at() throws if a key is absent. One
    // probe means that the first was answered and none followed during the wait.
    EXPECT_EQ(summary.at("transfers"), "0");
    EXPECT_EQ(summary.at("probes"), "1");
}

TEST_F(WholeUpdateTest, SvReplyStopsTheProbing) {
    StartReceiver({"--board", "1903", "--answer-sv"});
    ui->Session().Update();
    // The timer is also idle before Update takes effect, so its state alone could end this wait at
    // once. The count of started updates rules that out.
    ASSERT_TRUE(ui->RunUntil([&] { return ui->UpdatesStarted() == 1 && !ui->TimerRunning(2); },
                             kReplyDeadline));
    const std::uint64_t ticks = ui->TimerTicks();
    std::this_thread::sleep_for(700ms);
    EXPECT_EQ(ui->TimerTicks(), ticks);
    // Only the prompts may be there: any line of an opening group would mean that the SV reply had
    // started a transfer.
    EXPECT_EQ(ui->Lines(), kPromptLines);
    EXPECT_EQ(StopReceiver().at("probes"), "1");
}

TEST_F(WholeUpdateTest, BoardCodeInMidTransferRestartsFromTheFirstBlock) {
    StartReceiver({"--board", "1903", "--repeat-ss-after", "40"});
    ui->Session().Update();
    ASSERT_TRUE(RunUntilBox(1));
    const auto summary = StopReceiver();
    EXPECT_EQ(summary.at("transfers"), "2");
    EXPECT_EQ(summary.at("transfer.2.blocks"), "615");
    // The file must equal one whole image, so nothing received in the broken-off first transfer
    // may remain in front of the restarted one.
    const EmbeddedImage& h = GetEmbeddedImage('H');
    EXPECT_EQ(ReadFile(SavePrefix() + ".bin"),
              std::vector<std::uint8_t>(h.bytes, h.bytes + h.lengthWord));
    // Two opening groups: the first transfer's and the restarted one's.
    const std::vector<std::string> lines = ui->Lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Begin to update PV8..."), 2);
}

// With 1000 probes to be ignored, no answer ends the probing within the few ticks of this test, so
// only the connection decides what is sent.
TEST_F(WholeUpdateTest, BreakConnectionWhileProbingSendsNothingUntilLink) {
    StartReceiver({"--board", "1903", "--ignore-probes", "1000"});
    ui->Session().Update();
    ASSERT_TRUE(ui->RunUntil([&] { return ui->TimerTicks() >= 2; }, kReplyDeadline));
    ui->Session().BreakConnection();
    ASSERT_TRUE(ui->RunUntil([&] { return !ui->Connected(); }, kReplyDeadline));
    std::this_thread::sleep_for(700ms);
    EXPECT_TRUE(ui->TimerRunning(2)) << "Break connection leaves the probe timer running";
    EXPECT_GE(ui->TicksWhileDisconnected(), 1u);

    ui->Session().Link();
    ASSERT_TRUE(ui->RunUntil([&] { return ui->Connected(); }, kReplyDeadline));
    // Ticks went on while disconnected, so the wait counts from here; a fixed total might have
    // been reached already.
    const std::uint64_t atLink = ui->TimerTicks();
    ASSERT_TRUE(ui->RunUntil([&] { return ui->TimerTicks() >= atLink + 2; }, kReplyDeadline));
    // Stopping first freezes both tick counts before they are subtracted. StopReceiver calls Stop
    // on the front end again, so a second call has to be harmless.
    ui->Stop();
    // Every tick while connected sent one probe, but for one whose pause the stop cut short.
    const std::uint64_t sent = ui->TimerTicks() - ui->TicksWhileDisconnected();
    const auto probes = std::stoull(StopReceiver().at("probes"));
    // With 7 ticks, 2 of them while disconnected, sent is 5: 5 or 4 probes pass, 6 or 3 fail.
    // Adding one to probes rather than taking one from sent avoids unsigned wrap-around at zero.
    EXPECT_LE(probes, sent);
    EXPECT_GE(probes + 1, sent);
}

}  // namespace
