/*
 * Decides from silence and board codes whether the receiver has left. Start arms the watch,
 * TakeInput stamps lastHeard_ whenever bytes are pending, and Run measures the silence from that
 * stamp before it sends a probe. Replies are drained here, and only board codes among them are
 * judged.
 */
#include "update/session/DepartureWatch.h"

#include <algorithm>
#include <cctype>

#include "update/engine/BoardCatalogue.h"
#include "update/engine/ReplyTable.h"

using namespace session;

namespace {

// The code as the catalogue compares it: normalised, case ignored.
std::string ComparableCode(std::string code) {
    NormaliseBoardCode(code);
    for (char& letter : code) {
        letter = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
    }
    return code;
}

}  // namespace

void CDepartureWatch::Start(const std::string& boardCode) {
    if (!engine_.IsConnected()) {
        // Already gone: its device vanished.
        boxes_.Emit(ReceiverGone{true, {}});
        return;
    }
    boardCode_ = ComparableCode(boardCode);
    silenceCarried_ = Clock::duration::zero();
    line_.DiscardReceived();
    departing_ = true;
    lastHeard_ = Clock::now();
    // The first probe is due at the next Run, so the silence is measured on a line that is being
    // asked.
    probeDue_ = lastHeard_;
}

void CDepartureWatch::Run() {
    if (!departing_) {
        return;
    }
    const Clock::time_point now = Clock::now();
    if (now - lastHeard_ >= kDepartureSilence) {
        departing_ = false;
        boxes_.Emit(ReceiverGone{false, {}});
        return;
    }
    if (now >= probeDue_) {
        // Counted from now, so a late loop sends one probe, not a burst to catch up.
        probeDue_ = now + CProbing::kPeriod;
        engine_.OnProbeTick();
    }
}

CDepartureWatch::Clock::time_point CDepartureWatch::NextDue() const {
    return std::min(probeDue_, lastHeard_ + kDepartureSilence);
}

void CDepartureWatch::TakeInput() {
    // Without this return, a call with no input would refresh lastHeard_ and the silence would
    // never build up.
    if (!line_.HasPendingBytes()) {
        return;
    }
    const Clock::time_point now = Clock::now();
    // A reply that came in pieces counts the silence before its first piece.
    const Clock::duration silence = std::max(now - lastHeard_, silenceCarried_);
    lastHeard_ = now;
    // Kept for a reply still incomplete: a first piece after 500 ms and the rest 20 ms later gives
    // max(20, 500), so the code is still judged by 500 ms.
    silenceCarried_ = silence;
    while (departing_) {
        const std::optional<ReplyMessage> reply = line_.NextReply();
        if (!reply) {
            return;
        }
        silenceCarried_ = Clock::duration::zero();
        if (MeaningOf(*reply, false) == ReplyMeaning::BoardCode) {
            OnBoardCode(FirstWord(reply->bytes.data(), reply->bytes.size()), silence);
        }
    }
    // The watch ended on another receiver's code: what follows it is that receiver's, and the
    // update it is given probes afresh.
    line_.DiscardReceived();
}

void CDepartureWatch::OnBoardCode(const std::string& code, Clock::duration silenceBefore) {
    const std::string comparable = ComparableCode(code);
    // With no code known from the update, no answer counts as another receiver; only the silence
    // tests remain.
    if (!boardCode_.empty() && comparable != boardCode_) {
        departing_ = false;
        boxes_.Emit(ReceiverGone{false, comparable});
        return;
    }
    if (silenceBefore >= kSwapSilence) {
        boxes_.Emit(ReceiverUnconfirmed{comparable});
    }
}

void CDepartureWatch::DeviceVanished() {
    if (departing_) {
        departing_ = false;
        boxes_.Emit(ReceiverGone{true, {}});
    }
}
