// The update as the operator runs it: the Update command, the prompts, the probe timer and the
// probe frame, the replies that stop the probing, completion, and the main frame's plumbing
// (no port, foreign port numbers, nested notifications).

#include "EngineFixture.h"
#include "update/images/ImageSource.h"

namespace {

using std::chrono::milliseconds;

// Drives the engine through the fixture's front end (ui) and a recording link (log). A test gives
// an operator command or feeds reply bytes with Receive, then compares the frames, speeds, list
// lines and boxes that were recorded. Ticks are delivered by calling OnProbeTick directly, so no
// test waits for real time. The tests start out connected to port 1, and the records pile up
// within a test, so those that care only about a later step clear log->frames or the pauses first.
const std::vector<std::uint8_t> kProbeFrame{0x24, 0x24, 0x53, 0x53, 0x18, 0x02,
                                            0x31, 0x36, 0x1D, 0x0D, 0x0A};

// The first entry ends in a blank, unlike the hyphen line that closes a completed update. Tests
// compare whole strings, so the two are not interchangeable.
const std::vector<std::string> kPromptLines{"----------------------------------------- ",
                                            "Turn off the receiver.", "Please wait for a moment...",
                                            "Turn on the receiver."};

TEST_F(EngineTest, UpdateIsEnabledExactlyWhileConnected) {
    EXPECT_TRUE(ui.Engine().IsConnected());
    ui.BreakConnection();
    EXPECT_FALSE(ui.Engine().IsConnected());
    ui.Update();
    EXPECT_TRUE(ui.Lines().empty()) << "a disabled command does nothing";
    EXPECT_FALSE(ui.ProbeRunning());
}

TEST_F(EngineTest, UpdatePromptsSetsTheProbeSpeedAndStartsTheTimer) {
    ui.Update();
    EXPECT_EQ(ui.Lines(), kPromptLines);
    // Zero-based: with four prompt lines, 3 selects the last one, "Turn on the receiver."
    EXPECT_EQ(ui.CurrentLine(), 3);
    EXPECT_EQ(log->baudRates, std::vector<std::uint32_t>{9600});
    EXPECT_TRUE(ui.ProbeRunning());
    EXPECT_TRUE(log->frames.empty()) << "the first probe waits for the first tick";

    ui.Engine().OnProbeTick();
    ui.Engine().OnProbeTick();  // the tick handler does not look at the id
    ASSERT_EQ(log->frames.size(), 2u);
    EXPECT_EQ(log->frames[0], kProbeFrame);
    // Each tick pauses once for 100 ms, so two probes leave two entries.
    EXPECT_EQ(Pauses(), (std::vector<milliseconds>{milliseconds(100), milliseconds(100)}));
}

TEST_F(EngineTest, RepliesThatStopTheProbing) {
    struct Row {
        const char* name;
        std::vector<std::uint8_t> reply;
        // Frames sent in answer to the reply. A row with 0 also demands that the reply writes no
        // line to the list.
        std::size_t framesAfter;
    };
    const Row rows[] = {
        {"SV stops and does nothing else", Reply('S', 'V'), 0},
        {"SS with an unknown board", Reply('S', 'S', "19S6"), 0},
        {"SS with a known board", Reply('S', 'S', "1903"), 1},
    };
    // The rows share one engine, so each gives Update again to bring the probing back after the
    // row before stopped it.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        log->frames.clear();
        ui.Update();
        ASSERT_TRUE(ui.ProbeRunning());
        // Counted after Update, so that the prompts it writes are not taken for output of the
        // reply.
        const std::size_t lines = ui.Lines().size();
        Receive(row.reply);
        EXPECT_FALSE(ui.ProbeRunning());
        EXPECT_EQ(log->frames.size(), row.framesAfter);
        // A known board starts a transfer, which writes lines of its own; only the other rows can
        // require an unchanged list.
        if (row.framesAfter == 0) {
            EXPECT_EQ(ui.Lines().size(), lines);
        }
    }
}

TEST_F(EngineTest, DualModeCompletesOnlyOnTheFirstScAfterTheLastBlock) {
    Receive(Reply('S', 'S', "1300"));
    Receive(Reply('S', 'C'));  // before the last block: nothing
    EXPECT_TRUE(ui.MessageBoxes().empty());
    // Completion needs both steps in this order: every block acknowledged, then one more SC. The
    // SC received above came too early and is not remembered, so the engine is still waiting here.
    AcknowledgeAll();
    ASSERT_EQ(ui.Engine().IsWaitingForCompletion(), true);

    Receive(Reply('S', 'C'));
    const std::vector<std::string> tail(ui.Lines().end() - 4, ui.Lines().end());
    const std::vector<std::string> expected{
        "Updating firmware,please wait.............", "Firmware update complete.",
        "Please turn off the receiver.", "-----------------------------------------"};
    EXPECT_EQ(tail, expected);
    EXPECT_EQ(ui.CurrentLine(), ui.LineCount() - 1);
    ASSERT_EQ(ui.MessageBoxes().size(), 1u);
    // The box repeats the second and third of the four closing lines, joined by CRLF.
    EXPECT_EQ(ui.MessageBoxes()[0].text,
              "Firmware update complete.\r\nPlease turn off the receiver.");
    EXPECT_EQ(ui.MessageBoxes()[0].caption, "Velnor Update");
    EXPECT_EQ(ui.Engine().IsWaitingForCompletion(), false);

    // The engine no longer waits for completion, so a repeated SC must not raise a second box.
    Receive(Reply('S', 'C'));
    EXPECT_EQ(ui.MessageBoxes().size(), 1u);
    EXPECT_EQ(ui.Lines().back(), "-----------------------------------------");

    // The next probe carries the record id the transfer left.
    ui.Engine().OnProbeTick();
    EXPECT_EQ(LastFrame().recordId, 20);
}

TEST_F(EngineTest, UpdateDuringATransferStartsProbingAfresh) {
    Receive(Reply('S', 'S', "62S3"));
    // Moves the transfer past its first block; otherwise the "Address: 0" checked at the end could
    // not tell a restart from a transfer that merely went on.
    Receive(Reply('S', 'X'));
    ui.Update();
    EXPECT_EQ(std::vector<std::string>(ui.Lines().end() - 4, ui.Lines().end()), kPromptLines);
    // The board code raised the speed to 115200 for the transfer; Update has to bring it back to
    // 9600, the speed used for probing.
    EXPECT_EQ(log->baudRates, (std::vector<std::uint32_t>{115200, 9600}));
    EXPECT_TRUE(ui.ProbeRunning());

    // A new board code restarts the transfer from its first block.
    log->frames.clear();
    Receive(Reply('S', 'S', "62S3"));
    EXPECT_EQ(LastFrame().Header(), std::vector<std::uint8_t>(5, 0));
    EXPECT_EQ(ui.Lines().back(), "Address: 0");
}

TEST_F(EngineTest, BreakConnectionWhileProbingKeepsTheTimerButSendsNothing) {
    ui.Update();
    ui.BreakConnection();
    EXPECT_EQ(ui.Caption(), "No Connection");
    EXPECT_TRUE(ui.ProbeRunning());
    // Drops the pauses recorded so far, so that the check below sees only what the tick without a
    // port does.
    ui.ClearPauses();
    ui.Engine().OnProbeTick();
    EXPECT_TRUE(log->frames.empty());
    EXPECT_TRUE(Pauses().empty()) << "no port: no pause either";
    EXPECT_FALSE(ui.Engine().SendCommand("SS, B49,B54,", milliseconds(100)));

    // Link alone is enough to resume: the probing was never stopped, so the next tick sends the
    // usual probe without another Update.
    ui.Link();
    EXPECT_EQ(ui.Caption(), "COM1");
    ui.Engine().OnProbeTick();
    ASSERT_EQ(log->frames.size(), 1u);
    EXPECT_EQ(log->frames[0], kProbeFrame);
}

TEST_F(EngineTest, NestedNotificationKeepsArrivalOrder) {
    // The first reply opens the error box; while it is open the rest of the second reply
    // arrives and is handled from inside the box's event loop.
    const std::vector<std::uint8_t> unknown = Reply('S', 'S', "19S6");
    const std::vector<std::uint8_t> known = Reply('S', 'S', "1903");
    std::vector<std::uint8_t> firstChunk = unknown;
    // The cut falls five bytes into the second reply. The first chunk therefore completes only the
    // unknown board's reply, and the five bytes behind it must be kept until the rest arrives, or
    // the known board would never be recognised.
    firstChunk.insert(firstChunk.end(), known.begin(), known.begin() + 5);
    const std::vector<std::uint8_t> secondChunk(known.begin() + 5, known.end());

    Receive(firstChunk);
    ASSERT_EQ(ui.MessageBoxes().size(), 1u);
    Receive(secondChunk);
    EXPECT_EQ(ui.Engine().BoardCode(), "1903");
    ASSERT_EQ(log->frames.size(), 1u);
    EXPECT_EQ(LastFrame().recordId, 25);
}

// Serves one resource, PXA271 with id 157, from the built-in module and answers every other
// request with an empty span. Dual mode thus finds one of its images but not FPGA with id 158.
class NoFpgaModule final : public IResourceModule {
public:
    std::span<const std::uint8_t> FindResource(std::string_view typeName, int id) const override {
        if (typeName == "PXA271" && id == 157) {
            return BuiltInResourceModule().FindResource(typeName, id);
        }
        return {};
    }
};

TEST_F(EngineTest, MissingFirmwareResourceStopsDualModeBeforeAnythingIsSent) {
    // Gives the engine a known board first. Its label, PV8, and the count of identities are what
    // the refused 1300 must leave untouched.
    Receive(Reply('S', 'S', "1903"));
    const std::size_t identitiesBefore = ui.Identities().size();
    log->frames.clear();

    NoFpgaModule module;
    images.SetResourceModule(&module);
    Receive(Reply('S', 'S', "1300"));
    // Taken back before the assertions, since a failing ASSERT returns at once and the module is a
    // local that images must not keep pointing to.
    images.SetResourceModule(nullptr);

    ASSERT_EQ(ui.MessageBoxes().size(), 1u);
    EXPECT_NE(ui.MessageBoxes()[0].text.find("\"FPGA\" (id 158)"), std::string::npos);
    EXPECT_EQ(ui.MessageBoxes()[0].icon, BoxIcon::Error);
    EXPECT_TRUE(log->frames.empty());
    // The speeds were not cleared above, so this covers the 1903 transfer too: neither board code
    // led to a speed change.
    EXPECT_TRUE(log->baudRates.empty());
    EXPECT_EQ(ui.Identities().size(), identitiesBefore);
    EXPECT_EQ(ui.Outcomes().back(), UpdateOutcome::MissingResource);
    EXPECT_EQ(ui.Engine().ModelLabel(), "PV8");
}

TEST_F(EngineTest, AFailedLinkLeavesNoConnectionAndNoBox) {
    ui.BreakConnection();
    log->openResult = 0;
    ui.Link();
    EXPECT_FALSE(ui.Engine().IsConnected());
    EXPECT_EQ(ui.Caption(), "No Connection");
    EXPECT_TRUE(ui.MessageBoxes().empty());

    log->openResult = 1;
    // The number takes effect at the next Link, which also builds the caption from it: 7 gives
    // "COM7".
    ui.Engine().SetPortNumber(7);
    ui.Link();
    EXPECT_EQ(ui.Caption(), "COM7");
    EXPECT_FALSE(!ui.Engine().IsConnected());
    EXPECT_FALSE(!ui.Engine().IsConnected());
    EXPECT_TRUE(ui.Engine().IsConnected());
}

TEST_F(EngineTest, LostDeviceEndsTheConnectionAsBreakDoesAndSaysSoInTheList) {
    ui.Update();
    ASSERT_TRUE(ui.ProbeRunning());
    // The open port is number 1, so a loss reported for 7 must leave the connection alone.
    ui.Engine().OnDeviceLost(7);  // another port's news changes nothing
    EXPECT_TRUE(ui.Engine().IsConnected());

    ui.Engine().OnDeviceLost(1);
    EXPECT_FALSE(ui.Engine().IsConnected());
    EXPECT_EQ(ui.Caption(), "No Connection");
    EXPECT_EQ(ui.Lines().back(),
              "The connection to COM1 was lost. Plug the receiver in again and give Link.");
    // The selection moves to the new last line, which keeps the message in view below the prompts.
    EXPECT_EQ(ui.CurrentLine(), static_cast<int>(ui.Lines().size()) - 1);
    EXPECT_TRUE(ui.ProbeRunning()) << "the probe timer stays as Break connection leaves it";
    EXPECT_TRUE(!ui.Engine().IsConnected());
    EXPECT_FALSE(ui.Engine().IsConnected());
}

}  // namespace
