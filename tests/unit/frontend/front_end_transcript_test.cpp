// What a front end shows for the engine's events the session reports: the one transcript the
// window and the headless front end share, on a screen that writes down every call it receives.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "update/transcript/FrontEndTranscript.h"

namespace {

using namespace session;

// Sends engine events, wrapped as the session reports them, through a CFrontEndTranscript and
// checks both the calls that reach the recording screen and the lines left on it. One engine event
// can turn into several calls: an identification sets the progress range, appends three lines and
// makes the last one current. The events of a case share one transcript and one screen, since a
// block's address line is appended or rewritten depending on what went before. The session's own
// events must be refused with false and leave the screen untouched.
class CallScreen final : public IFrontEndScreen {
public:
    std::vector<std::string> lines;
    std::vector<std::string> calls;

    int LineCount() const override { return static_cast<int>(lines.size()); }
    void AppendLine(const std::string& text) override {
        lines.push_back(text);
        calls.push_back("append " + text);
    }
    void DeleteLine(int index) override {
        lines.erase(lines.begin() + index);
        calls.push_back("delete " + std::to_string(index));
    }
    void ReplaceLine(int index, const std::string& text) override {
        // at() throws for a missing line, so a replacement aimed at the wrong index fails the
        // case.
        lines.at(static_cast<std::size_t>(index)) = text;
        calls.push_back("replace " + std::to_string(index) + " " + text);
    }
    void SetCurrentLine(int index) override { calls.push_back("current " + std::to_string(index)); }
    void SetProgressRange(std::uint32_t maximum) override {
        calls.push_back("range " + std::to_string(maximum));
    }
    void SetProgressPosition(std::uint32_t position) override {
        calls.push_back("position " + std::to_string(position));
    }
    void ShowBox(const FrontEndBox& box) override {
        calls.push_back("box " + std::to_string(box.id) + " " + box.caption + ": " + box.text);
    }
    void SetCaption(const std::string& text) override { calls.push_back("caption " + text); }
};

// The id decides whether a box can appear. With the default, an empty optional, the event still
// writes its lines but shows no box, as the Completed case expects.
SessionEvent Reported(UpdateEvent event, std::optional<int> acknowledgeId = std::nullopt) {
    return EngineReported{std::move(event), acknowledgeId};
}

struct Case {
    const char* name;
    std::vector<SessionEvent> events;
    std::vector<std::string> calls;
    // What is left at the end, counted from an empty screen: the first line appended has index 0.
    std::vector<std::string> lines;
};

TEST(FrontEndTranscriptTest, TheEnginesEventsReachTheScreenAsTheWindowShowsThem) {
    namespace e = engine;
    const UpdateIdentity identity{"1903", false, "PV8", 'H', 9600, 2, 258};
    const Case cases[] = {
        {"the address line is appended for the first block and rewritten in place after it",
         {Reported(e::Identified{identity}), Reported(e::BlockSent{1, 0, 129}),
          Reported(e::BlockSent{2, 128, 258})},
         {"range 258", "append -----------------------------------------",
          "append Begin to update PV8...", "append Boot ID: 1903", "current 2",
          "append Address: 0", "current 3", "position 129", "replace 3 Address: 80", "current 3",
          "position 258"},
         {"-----------------------------------------", "Begin to update PV8...",
          "Boot ID: 1903", "Address: 80"}},
        {"a box goes out under the id the session gave its event",
         {Reported(e::BoardUnknown{"XQ9"}, 7), Reported(e::Connected{3})},
         {"box 7 错误: Can't find the version of XQ9, please comfirm again!", "caption COM3"},
         {}},
        {"an event without an id (acknowledged already, or the session ending) brings no box",
         {Reported(e::Completed{e::CompletedBy::CompletionReply, 0})},
         {"append Firmware update complete.", "append Please turn off the receiver.",
          "append -----------------------------------------", "current 2"},
         {"Firmware update complete.", "Please turn off the receiver.",
          "-----------------------------------------"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CallScreen screen;
        CFrontEndTranscript transcript(screen);
        for (const SessionEvent& event : c.events) {
            EXPECT_TRUE(transcript.Apply(event));
        }
        EXPECT_EQ(screen.calls, c.calls);
        EXPECT_EQ(screen.lines, c.lines);
    }
}

TEST(FrontEndTranscriptTest, TheSessionsOwnEventsAreLeftToTheFrontEnd) {
    // Connected and BlockSent without a qualifier are the session's own types, although the engine
    // has events of the same names. They do not come inside an EngineReported, so the transcript
    // must not take them for the engine's.
    const SessionEvent others[] = {PortsFound{{"\\\\.\\COM1"}, 1, {}},
                                   Connected{1, "/dev/pts/3"},
                                   Disconnected{1, true},
                                   ProbeTicked{},
                                   UpdateStarted{},
                                   BlockSent{1, 10, 0x8000},
                                   SyncReached{4},
                                   SessionEnded{}};
    for (const SessionEvent& event : others) {
        SCOPED_TRACE(event.index());
        CallScreen screen;
        CFrontEndTranscript transcript(screen);
        EXPECT_FALSE(transcript.Apply(event));
        EXPECT_TRUE(screen.calls.empty());
    }
}

}  // namespace
