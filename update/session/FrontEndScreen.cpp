/*
 * Turns each screen event into at most one call on the surface and tells the caller whether the
 * event was a screen event at all. The handler is picked by the event's type, and the generic one
 * at the end is the only one that clears the result.
 */
#include "update/session/FrontEndScreen.h"

#include <variant>

#include "update/session/EventVisit.h"

bool ApplyScreenEvent(const SessionEvent& event, IFrontEndScreen& screen) {
    bool shown = true;
    std::visit(
        session::Overloaded{
            [&](const session::LineAppended& e) { screen.AppendLine(e.text); },
            [&](const session::LineDeleted& e) {
                // A stale index is dropped, yet the event still counts as shown.
                if (e.index >= 0 && e.index < screen.LineCount()) {
                    screen.DeleteLine(e.index);
                }
            },
            [&](const session::LineReplaced& e) {
                // The address line of a transfer: replaced in place, or appended when the list
                // has just lost it.
                if (e.index >= 0 && e.index < screen.LineCount()) {
                    // With 5 lines, index 4 replaces the last, 5 appends, and 6 or -1 does
                    // nothing.
                    screen.ReplaceLine(e.index, e.text);
                } else if (e.index == screen.LineCount()) {
                    screen.AppendLine(e.text);
                }
            },
            [&](const session::CurrentLineSet& e) { screen.SetCurrentLine(e.index); },
            [&](const session::ProgressRangeSet& e) { screen.SetProgressRange(e.maximum); },
            [&](const session::ProgressPositionSet& e) { screen.SetProgressPosition(e.position); },
            [&](const session::MessageBoxShown& e) { screen.ShowBox(e); },
            [&](const session::CaptionSet& e) { screen.SetCaption(e.text); },
            [&](const auto& /*other*/) { shown = false; }},
        event);
    return shown;
}
