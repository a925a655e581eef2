// The session's screen: the transcript's screen calls become events in the order made, a
// delete of the last line followed by an append becomes one replaced line, and a box goes out
// only under the id the box hold gave its event. The probe's clock reports its timer in order
// with them.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "update/engine/Probing.h"
#include "update/session/BoxHold.h"
#include "update/session/ProbeClock.h"
#include "update/session/ScreenEvents.h"

namespace {

using namespace session;

// Checks how screen calls turn into session events. CBoxHold passes each event to a callback that
// stores it as text made by Describe, so a test makes its calls and compares two lists of strings.
// CScreenEvents holds back a delete of the last line, because an append right after it turns the
// pair into one replaced line; a call such as SetCaption, a second delete, a flush or the start of
// the probe timer sends the held delete first. An event Describe has no words for becomes "other"
// and so still shows up as a mismatch.
std::string Describe(const SessionEvent& event) {
    if (const auto* e = std::get_if<LineAppended>(&event)) {
        return "append " + e->text;
    }
    if (const auto* e = std::get_if<LineReplaced>(&event)) {
        return "replace " + std::to_string(e->index) + " " + e->text;
    }
    if (const auto* e = std::get_if<LineDeleted>(&event)) {
        return "delete " + std::to_string(e->index);
    }
    if (const auto* e = std::get_if<CurrentLineSet>(&event)) {
        return "current " + std::to_string(e->index);
    }
    if (const auto* e = std::get_if<ProbeTimerChanged>(&event)) {
        return e->running ? "timer on" : "timer off";
    }
    if (const auto* e = std::get_if<CaptionSet>(&event)) {
        return "caption " + e->text;
    }
    if (const auto* e = std::get_if<MessageBoxShown>(&event)) {
        return "box " + std::to_string(e->id) + " " + e->text;
    }
    return "other";
}

// The screen with the box hold it is built with in a session.
struct ScreenUnderTest {
    // The order of the members matters: the callback in boxes writes to events, screen refers to
    // boxes, and probe to both. The callback also captures this, so the object must stay where it
    // was built.
    std::vector<std::string> events;
    CBoxHold boxes{[this](const SessionEvent& event) { events.push_back(Describe(event)); }};
    CScreenEvents screen{boxes};
    CProbeClock probe{boxes, screen};
};

struct Case {
    const char* name;
    std::function<void(CScreenEvents&)> calls;
    std::vector<std::string> events;
    // Lines the screen counts after all the calls.
    int lineCount;
};

TEST(ScreenEventsTest, CallsBecomeEventsInOrder) {
    const Case cases[] = {
        {"a delete of the last line and an append are one replaced line",
         [](CScreenEvents& s) {
             s.AppendLine("a");
             s.AppendLine("b");
             s.DeleteLine(1);
             s.AppendLine("c");
         },
         {"append a", "append b", "replace 1 c"},
         2},
        {"a held delete goes out before the next call that is not an append",
         [](CScreenEvents& s) {
             s.AppendLine("a");
             s.AppendLine("b");
             s.DeleteLine(1);
             s.SetCaption("t");
             s.AppendLine("c");
         },
         {"append a", "append b", "delete 1", "caption t", "append c"},
         2},
        {"a second delete lets the first go out",
         [](CScreenEvents& s) {
             s.AppendLine("a");
             s.AppendLine("b");
             s.DeleteLine(1);
             s.DeleteLine(0);
             s.AppendLine("c");
         },
         {"append a", "append b", "delete 1", "replace 0 c"},
         1},
        {"a delete inside the list goes out at once",
         [](CScreenEvents& s) {
             s.AppendLine("a");
             s.AppendLine("b");
             s.DeleteLine(0);
             s.AppendLine("c");
         },
         {"append a", "append b", "delete 0", "append c"},
         2},
        {"a delete of no line is ignored",
         [](CScreenEvents& s) {
             s.AppendLine("a");
             // With one line only index 0 exists; 1 and -1 cause no event and leave the count
             // alone.
             s.DeleteLine(1);
             s.DeleteLine(-1);
             s.AppendLine("b");
         },
         {"append a", "append b"},
         2},
        {"the loop's flush lets a held delete go out",
         [](CScreenEvents& s) {
             s.AppendLine("a");
             s.DeleteLine(0);
             // Once the delete has gone out there is nothing left to merge with, so "b" arrives as
             // a plain append.
             s.FlushHeldDelete();
             s.AppendLine("b");
         },
         {"append a", "delete 0", "append b"},
         1},
        {"a box goes out under the id its event was given, and only then",
         [](CScreenEvents& s) {
             s.ShowMessageBox("not expected", "caption", BoxIcon::None);
             // Allows one box under id 7. The box before it had no id and is dropped; the first
             // one after it uses the id up, so the second is dropped as well.
             s.ExpectBox(7);
             s.ShowMessageBox("expected", "caption", BoxIcon::None);
             s.ShowMessageBox("a second box of the same event", "caption", BoxIcon::None);
         },
         {"box 7 expected"},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each case, so that line counts, held deletes and box ids do not carry
        // over.
        ScreenUnderTest under;
        c.calls(under.screen);
        EXPECT_EQ(under.events, c.events);
        EXPECT_EQ(under.screen.LineCount(), c.lineCount);
    }
}

TEST(ProbeClockTest, AProbeStoppedTwiceIsReportedStoppedOnceAndAfterAHeldDelete) {
    ScreenUnderTest under;
    under.screen.AppendLine("a");
    under.screen.DeleteLine(0);
    under.probe.StartProbing(CProbing::kPeriod);
    EXPECT_TRUE(under.probe.Due().has_value());
    under.probe.StopProbing();
    // The timer is already off, so this second stop must add no further "timer off".
    under.probe.StopProbing();
    EXPECT_FALSE(under.probe.Due().has_value());
    EXPECT_EQ(under.events,
              (std::vector<std::string>{"append a", "delete 0", "timer on", "timer off"}));
}

}  // namespace
