// The engine speaks of updates: what it reports, with no port but a recording link and no thread,
// and the transcript that turns those events into the window's words.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <variant>
#include <vector>

#include "EngineFixture.h"
#include "update/transcript/EngineTexts.h"
#include "update/transcript/Transcript.h"
#include "update/engine/OperatorAcknowledgement.h"
#include "update/engine/UpdateEvents.h"

namespace {

// One short word per event, with what tells the events of a kind apart.
std::string Describe(const UpdateEvent& event) {
    using namespace engine;
    if (std::holds_alternative<UpdateStarted>(event)) {
        return "started";
    }
    if (const auto* e = std::get_if<Identified>(&event)) {
        // The image is a single character appended as it is, so 1903 reads "identified 1903 H
        // 9600" and the two-part 1300 has "*" in that place.
        return "identified " + e->identity.boardCode + " " + e->identity.image + " " +
               std::to_string(e->identity.baudRate);
    }
    if (const auto* e = std::get_if<BlockSent>(&event)) {
        return "block " + std::to_string(e->block);
    }
    if (std::holds_alternative<AwaitingCompletion>(event)) {
        return "awaiting completion";
    }
    if (const auto* e = std::get_if<Completed>(&event)) {
        // Only completion by a reply is told apart; the last block and an empty image both read
        // "completed".
        return e->by == CompletedBy::CompletionReply ? "completed by reply" : "completed";
    }
    if (const auto* e = std::get_if<BoardUnknown>(&event)) {
        return "unknown " + e->boardCode;
    }
    if (const auto* e = std::get_if<Connected>(&event)) {
        return "connected " + std::to_string(e->portNumber);
    }
    if (std::holds_alternative<Disconnected>(event)) {
        return "disconnected";
    }
    if (const auto* e = std::get_if<ConnectionLost>(&event)) {
        return "lost " + std::to_string(e->portNumber);
    }
    // A kind without a word of its own still takes a place in the story, so an event nobody
    // expected breaks the comparison instead of vanishing.
    return "other";
}

class EngineEventsTest : public EngineTest {
protected:
    // The events since the connection, with the run of blocks after the first folded into one
    // "blocks 2..N" entry.
    std::vector<std::string> Story() const {
        std::vector<std::string> story;
        // The latest block of the run being folded; 0 means no run is open. Block 1 never sets it,
        // so the start of a transfer stays visible as its own entry.
        std::uint32_t lastBlock = 0;
        for (const UpdateEvent& event : ui.Events()) {
            const auto* sent = std::get_if<engine::BlockSent>(&event);
            if (sent != nullptr && sent->block > 1) {
                // Only the latest number is kept, so the story by itself doesn't show a skipped or
                // repeated block; the story test also compares the number of frames with the
                // identity's block count.
                lastBlock = sent->block;
                continue;
            }
            // Any other event closes the run, which is written before that event to keep the
            // order: for 1903, "blocks 2..615" and then "completed".
            if (lastBlock > 0) {
                story.push_back("blocks 2.." + std::to_string(lastBlock));
                lastBlock = 0;
            }
            story.push_back(Describe(event));
        }
        // A run that reaches the end of the list has no later event to close it.
        if (lastBlock > 0) {
            story.push_back("blocks 2.." + std::to_string(lastBlock));
        }
        return story;
    }
};

struct StoryCase {
    const char* name;
    const char* boardCode;
    // Two replies rather than one, while the story holds a single "completed by reply": the second
    // must report nothing.
    bool completionReplies;  // two completion replies after the last acknowledgement
    std::vector<std::string> story;
};

class EngineStoryTest : public EngineEventsTest, public ::testing::WithParamInterface<StoryCase> {};

TEST_P(EngineStoryTest, TheEngineReportsWhatHappensNotLines) {
    const StoryCase& c = GetParam();
    // Gives "started". The board reply then brings the identity and block 1, and each later block
    // waits for an acknowledgement.
    ui.Update();
    Receive(Reply('S', 'S', c.boardCode));
    // Until the engine sends nothing more: a one-part update completes on the acknowledgement
    // after its last block.
    AcknowledgeAll();
    // Sent only once the blocks have run out: the two-part update stops at "awaiting completion",
    // and it is the reply that completes it.
    if (c.completionReplies) {
        Receive(Reply('S', 'C'));
        Receive(Reply('S', 'C'));
    }
    EXPECT_EQ(Story(), c.story);
    // An unknown board has no identity, so zero blocks are expected and a single frame would fail.
    // The other cases expect 615 frames for 1903 and 11394 for 1300.
    const std::uint32_t blocks = ui.Identities().empty() ? 0 : ui.Identities().back().blocks;
    EXPECT_EQ(log->frames.size(), blocks) << "every block the identity counts, and no other";
    EXPECT_TRUE(ui.Lines().size() > 0) << "the transcript rendered the events";
}

INSTANTIATE_TEST_SUITE_P(
    Updates, EngineStoryTest,
    ::testing::Values(
        StoryCase{"one part",
                  "1903",
                  false,
                  {"connected 1", "started", "identified 1903 H 9600", "block 1", "blocks 2..615",
                   "completed"}},
        StoryCase{"two parts",
                  "1300",
                  true,
                  {"connected 1", "started", "identified 1300 * 115200", "block 1",
                   "blocks 2..11394", "awaiting completion", "completed by reply"}},
        StoryCase{"unknown board", "XQ9", false, {"connected 1", "started", "unknown XQ9"}}),
    [](const ::testing::TestParamInfo<StoryCase>& param) {
        std::string name = param.param.name;
        // Only spaces are replaced, so a new case's name must otherwise hold just letters, digits
        // and underscores, and must differ from the others.
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

TEST_F(EngineEventsTest, ConnectionEventsFollowTheEnableRules) {
    ui.Link();  // connected already: nothing
    ui.BreakConnection();
    // Called on the engine itself, so it is the engine's own check that keeps a second break
    // silent.
    ui.Engine().OnBreakConnection();  // not connected: nothing
    ui.Link();
    // The number given here is the one reported, as "lost 1". The loss comes while connected,
    // after the second link.
    ui.Engine().OnDeviceLost(1);
    EXPECT_EQ(Story(),
              (std::vector<std::string>{"connected 1", "disconnected", "connected 1", "lost 1"}));
}

// A screen that keeps lines, boxes and the caption as one timeline.
class CTimelineScreen final : public IScreen {
public:
    // Every recorded call goes into this one list, so a test can check the order between kinds of
    // output, such as a box that must come after the prompt lines.
    std::vector<std::string> timeline;

    void AppendLine(const std::string& text) override {
        // Counted apart from the timeline, which never shrinks: a deleted line leaves its old
        // entry and adds a "delete" one, while LineCount must tell what is still on the screen.
        ++lines_;
        timeline.push_back("line " + text);
    }
    void DeleteLine(int index) override {
        --lines_;
        timeline.push_back("delete " + std::to_string(index));
    }
    int LineCount() const override { return lines_; }
    // Leaves no entry, so moving the current line never affects an expected timeline.
    void SetCurrentLine(int) override {}
    void SetProgressRange(std::uint32_t maximum) override {
        timeline.push_back("range " + std::to_string(maximum));
    }
    void SetProgressPosition(std::uint32_t position) override {
        timeline.push_back("position " + std::to_string(position));
    }
    void ShowMessageBox(const std::string& text, const std::string& caption, BoxIcon) override {
        // The icon is dropped here; the timeline holds only the caption and the text, in that
        // order.
        timeline.push_back("box " + caption + ": " + text);
    }
    void SetCaption(const std::string& text) override { timeline.push_back("caption " + text); }

private:
    int lines_ = 0;
};

TEST(TranscriptTest, EventsBecomeTheWindowsWordsInTheInterfacesLanguage) {
    using namespace engine;
    // Events fed to a fresh transcript, and the full list of screen calls they must cause, in
    // order.
    struct Case {
        const char* name;
        std::vector<UpdateEvent> events;
        std::vector<std::string> timeline;
    };
    // In the first case the screen has four lines after block 1, the address line being index 3.
    // Block 2 deletes that line and appends the new one, with address 128 written in hexadecimal
    // as 80. The position follows the last number of each event: 129, then 258.
    const Case cases[] = {
        {"a transfer's address line is rewritten for every block after the first",
         {Identified{{"1903", false, "PV8", 'H', 9600, 2, 258}}, BlockSent{1, 0, 129},
          BlockSent{2, 128, 258}, Completed{CompletedBy::LastBlock, 258}},
         {"range 258", "line -----------------------------------------",
          "line Begin to update PV8...", "line Boot ID: 1903", "line Address: 0", "position 129",
          "delete 3", "line Address: 80", "position 258",
          "line -----------------------------------------", "line Firmware update complete.",
          "line Please turn off the receiver.",
          "box Velnor Update: Firmware update complete.\r\nPlease turn off the receiver.",
          "position 258"}},
        {"a board code that does not begin with 1 is no boot id",
         {Identified{{"6203", true, "TM3", 'D', 115200, 1, 129}}},
         {"range 129", "line -----------------------------------------",
          "line Begin to update TM3..."}},
        {"the lines a front end gives in its own language",
         {ConnectionLost{3}, WriteFailed{4}},
         {"caption No Connection", "line 与 COM3 的连接已断开。", "line COM4 写入失败。"}},
        {"refusals are boxes",
         {BoardUnknown{"XQ9"}, DeviceCallFailed{"speed refused"}},
         {"box 错误: Can't find the version of XQ9, please comfirm again!",
          "box Application Error: speed refused"}},
        {"a probe speed that cannot be set is a box after the prompt",
         {UpdateStarted{"speed refused"}},
         {"line ----------------------------------------- ", "line Turn off the receiver.",
          "line Please wait for a moment...", "line Turn on the receiver.",
          "box Application Error: speed refused"}},
        {"the caption follows the connection",
         {Connected{7}, Disconnected{}},
         {"caption COM7", "caption No Connection"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each case, so line indexes start at 0 and no label or line is carried
        // over from the case before.
        CTimelineScreen screen;
        // The two texts are formats whose %d takes the port number of the event, so
        // ConnectionLost{3} names COM3 and WriteFailed{4} names COM4.
        CTranscript transcript(screen, {"与 COM%d 的连接已断开。", "COM%d 写入失败。"});
        for (const UpdateEvent& event : c.events) {
            transcript.OnUpdateEvent(event);
        }
        EXPECT_EQ(screen.timeline, c.timeline);
    }
}

// The session counts an open box, and may hold the conversation, for the events the engine marks
// as needing the operator's acknowledgement; the transcript must show a box for exactly those, or
// a box would be lost or a box nobody sees would stay open for ever.
TEST(TranscriptTest, ABoxShowsExactlyTheEventsTheOperatorMustAcknowledge) {
    using namespace engine;
    // Kinds whose contents could change the answer appear more than once: UpdateStarted with and
    // without a refused speed, and Completed for three ways of ending.
    const std::vector<UpdateEvent> everyKind = {
        UpdateStarted{},
        UpdateStarted{"speed refused"},
        DeviceCallFailed{"line settings refused"},
        Identified{{"1903", false, "PV8", 'H', 9600, 2, 258}},
        BlockSent{1, 0, 129},
        AwaitingCompletion{258},
        Completed{CompletedBy::LastBlock, 258},
        Completed{CompletedBy::CompletionReply, 0},
        Completed{CompletedBy::EmptyImage, 0},
        BoardUnknown{"XQ9"},
        ResourceMissing{"1300", "FIRMWARE", 101},
        SpeedFixed{"1300", "fixed on its server"},
        SpeedNotSet{"1300", "not confirmed"},
        Connected{1},
        Disconnected{},
        ConnectionLost{1},
        WriteFailed{1},
        BoardUnexpected{"1300"},
        IdentifyEnded{},
    };
    // One flag for each alternative of the variant. The size comes from the type, so a kind added
    // to UpdateEvent gets its flag without an edit here.
    std::vector<bool> kindsSeen(std::variant_size_v<UpdateEvent>, false);
    for (const UpdateEvent& event : everyKind) {
        SCOPED_TRACE(Describe(event) + " (kind " + std::to_string(event.index()) + ")");
        kindsSeen[event.index()] = true;
        CTimelineScreen screen;
        CTranscript transcript(screen);
        // Each event meets a new transcript with nothing before it, so a box can only come from
        // the event itself and not from an earlier one.
        transcript.OnUpdateEvent(event);
        const auto boxes = std::count_if(screen.timeline.begin(), screen.timeline.end(),
                                         [](const std::string& entry) {
                                             // True only when the entry starts with "box ", so a
                                             // line that merely contains the word is not counted.
                                             return entry.rfind("box ", 0) == 0;
                                         });
        // The count must match exactly: an acknowledgement stands for one box, so two boxes for
        // one event are as wrong as none.
        EXPECT_EQ(boxes, NeedsAcknowledgement(event) ? 1 : 0);
    }
    // A kind missing from the list above leaves its flag false and fails here, so a new event
    // can't be added without deciding whether it needs a box.
    EXPECT_EQ(std::count(kindsSeen.begin(), kindsSeen.end(), false), 0)
        << "every kind of event is looked at";
}

TEST(TranscriptTest, TheAddressLineWritesTheAddressAsItsFormatDoes) {
    // The values cover zero, the step from digit 9 to letter A, growing widths, and both sides of
    // the sign bit, where a signed conversion would differ.
    for (const std::uint32_t address :
         {0u, 9u, 0xAu, 0x80u, 0xFFu, 0x1000u, 0xABCDEu, 0x15F380u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
        char expected[32];
        // The printf format is the reference that the transcript's own output is held to. The
        // longest result, "Address: FFFFFFFF", is 17 characters, well within the buffer.
        std::snprintf(expected, sizeof expected, kAddressFormat, address);
        CTimelineScreen screen;
        // Block 1 on a new screen has no earlier address line to delete, so the address line is
        // the first entry in the timeline.
        CTranscript(screen).OnUpdateEvent(engine::BlockSent{1, address, 0});
        // Stops the test if nothing was written, since front() on an empty vector is undefined.
        ASSERT_FALSE(screen.timeline.empty());
        EXPECT_EQ(screen.timeline.front(), std::string("line ") + expected) << address;
    }
}

}  // namespace
