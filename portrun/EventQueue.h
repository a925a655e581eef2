#pragma once
// The events a port's run keeps for its front end until the main thread takes them. Progress is
// folded: a progress event replaces the one before it when that one reached no new tenth (plain
// output marks every tenth, so those are kept apart). Not locked: its owner's lock guards it.
//
// Entry: any event type with a `newTenth` member.

#include <deque>
#include <utility>
#include <vector>

template <typename Entry>
class CEventQueue {
public:
    void Push(Entry entry, bool progress) {
        news_ = news_ || !progress;
        const bool foldable = progress && !entry.newTenth;
        if (progress && lastFoldable_ && !entries_.empty()) {
            entries_.back() = std::move(entry);
        } else {
            entries_.push_back(std::move(entry));
        }
        lastFoldable_ = foldable;
    }

    std::vector<Entry> Take() {
        std::vector<Entry> taken(std::make_move_iterator(entries_.begin()),
                                 std::make_move_iterator(entries_.end()));
        entries_.clear();
        lastFoldable_ = false;
        return taken;
    }

    // Whether anything but progress came since the last call: the front end is woken for that.
    bool TakeNews() { return std::exchange(news_, false); }

private:
    std::deque<Entry> entries_;
    bool lastFoldable_ = false;
    bool news_ = false;
};
