// What a front end shows for the session's screen events: the one applier the window and the
// headless front end share, on a screen that writes down every call it receives.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "update/session/FrontEndScreen.h"

namespace {

using namespace session;

// Feeds session events one by one to ApplyScreenEvent and compares what the recording screen went
// through with the expected calls and lines. The screen really keeps its lines, since what becomes
// of a line index depends on how many lines there are. A true result means that the event was one
// for the screen, even when nothing changed on it. False leaves the event to the caller, and the
// screen must then be untouched.
class CallScreen final : public IFrontEndScreen {
public:
    std::vector<std::string> lines;
    std::vector<std::string> calls;

    // Leaves no entry in calls, so asking for the count never upsets an expected list.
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
        // at() throws for an index outside the lines, and -1 turns into a huge unsigned value, so
        // an index that should have been held back fails the test.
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
    void ShowBox(const MessageBoxShown& box) override {
        calls.push_back("box " + std::to_string(box.id) + " " + box.caption + ": " + box.text);
    }
    void SetCaption(const std::string& text) override { calls.push_back("caption " + text); }
};

struct Case {
    const char* name;
    std::vector<SessionEvent> events;
    std::vector<std::string> calls;  // after the two starting lines "a" and "b"
    std::vector<std::string> lines;
};

TEST(FrontEndScreenTest, ScreenEventsReachTheScreenAsTheWindowShowsThem) {
    // With two starting lines, LineReplaced{1} hits an existing line. After LineDeleted{1} one
    // line is left, index 1 equals the line count, and the same event appends. Index 3 lies beyond
    // the count of 2 and is dropped, as are negative indexes. A deletion has no such extra place:
    // LineDeleted{2} on two lines does nothing.
    const Case cases[] = {
        {"a replaced line is rewritten in place",
         {LineReplaced{1, "c"}},
         {"replace 1 c"},
         {"a", "c"}},
        {"the line just past the last is appended (the address line after its delete)",
         {LineDeleted{1}, LineReplaced{1, "c"}},
         {"delete 1", "append c"},
         {"a", "c"}},
        {"a line that is not there is neither replaced nor deleted",
         {LineReplaced{3, "x"}, LineReplaced{-1, "y"}, LineDeleted{2}, LineDeleted{-1}},
         {},
         {"a", "b"}},
        {"current line, progress, box and caption go to the screen in order",
         {CurrentLineSet{1}, ProgressRangeSet{300}, ProgressPositionSet{120},
          MessageBoxShown{7, "Update completed", "Ostrel", BoxIcon::Information},
          CaptionSet{"Ostrel - COM3"}},
         {"current 1", "range 300", "position 120", "box 7 Ostrel: Update completed",
          "caption Ostrel - COM3"},
         {"a", "b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CallScreen screen;
        ASSERT_TRUE(ApplyScreenEvent(LineAppended{"a"}, screen));
        ASSERT_TRUE(ApplyScreenEvent(LineAppended{"b"}, screen));
        // Only the record is emptied. The lines "a" and "b" stay on the screen, so the expected
        // calls cover just the case's own events.
        screen.calls.clear();
        for (const SessionEvent& event : c.events) {
            EXPECT_TRUE(ApplyScreenEvent(event, screen));
        }
        EXPECT_EQ(screen.calls, c.calls);
        EXPECT_EQ(screen.lines, c.lines);
    }
}

TEST(FrontEndScreenTest, EventsThatAreNotTheScreensAreLeftToTheFrontEnd) {
    const SessionEvent others[] = {PortsFound{{"\\\\.\\COM1"}, 1, {}},
                                   Connected{1, "/dev/pts/3"},
                                   Disconnected{1, true},
                                   ProbeTicked{},
                                   UpdateStarted{},
                                   BlockSent{1, 10, 0x8000},
                                   SyncReached{4},
                                   SessionEnded{}};
    for (const SessionEvent& event : others) {
        // index() is the position of the event's type in the SessionEvent variant, not its place
        // in this array.
        SCOPED_TRACE(event.index());
        CallScreen screen;
        EXPECT_FALSE(ApplyScreenEvent(event, screen));
        EXPECT_TRUE(screen.calls.empty());
    }
}

}  // namespace
