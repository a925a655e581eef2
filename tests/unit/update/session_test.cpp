// The update session on its own thread with a link that stands in for the serial port: a box the
// engine raises leaves the conversation running (what arrives is handled, and a box it raises
// comes over the first), except a box whose step goes on after it, which holds the conversation
// (nothing is sent, and what arrives waits, until it is closed). Each row feeds replies in reads,
// closes the top box once nothing else can happen, and checks one timeline of what the operator
// and the receiver saw: boxes, lines, closes and frames, in the order they happened.

#include <poll.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "EngineFixture.h"
#include "FakeLink.h"
#include "update/engine/OperatorAcknowledgement.h"
#include "update/transcript/EngineTexts.h"
#include "update/session/UpdateSession.h"
#include "update/transcript/FrontEndTranscript.h"

namespace {

using namespace std::chrono_literals;

constexpr auto kWaitLimit = 20s;
const std::string kCompleteBox = kCompletionBoxText;
const std::string kSpeedFailure =
    "WARNING:  SetCommState() Failed with the following error: \n"
    "Input/output error\nPort: 1\n";

// What the operator and the receiver saw, in order. The session's thread writes frames and
// events; the test's thread writes the closes.
class CTimeline final : public ISessionListener {
public:
    void Add(std::string entry) {
        {
            std::lock_guard hold(mutex_);
            entries_.push_back(std::move(entry));
        }
        changed_.notify_all();
    }

    void OnSessionEvent(const SessionEvent& event) override {
        if (const auto* reported = std::get_if<session::EngineReported>(&event);
            reported != nullptr && reported->acknowledgeId &&
            HoldsUntilAcknowledged(reported->event)) {
            std::lock_guard hold(mutex_);
            holdingBoxes_.push_back(*reported->acknowledgeId);
        }
        if (transcript_.Apply(event)) {
            return;
        }
        if (const auto* sync = std::get_if<session::SyncReached>(&event)) {
            std::lock_guard hold(mutex_);
            synced_ = sync->token;
        } else if (std::holds_alternative<session::Connected>(event)) {
            Add("connected");
        } else if (std::holds_alternative<session::UpdateStarted>(event)) {
            Add("started");
        } else if (std::holds_alternative<session::ConnectFailed>(event)) {
            Add("connect failed");
        } else if (const auto* finished = std::get_if<session::UpdateFinished>(&event)) {
            std::lock_guard hold(mutex_);
            finished_ = *finished;
        } else if (std::holds_alternative<session::SessionEnded>(event)) {
            std::lock_guard hold(mutex_);
            ended_ = true;
        } else {
            return;
        }
        changed_.notify_all();
    }

    bool WaitFor(const std::function<bool()>& done) {
        std::unique_lock hold(mutex_);
        return changed_.wait_for(hold, kWaitLimit, done);
    }
    // A box the window would show now.
    void BoxShown(const FrontEndBox& box) {
        {
            // Shown and recorded under one lock: the test's thread may close it at once.
            std::lock_guard hold(mutex_);
            openBoxes_.push_back(box.id);
            maxBoxesOpen_ = std::max(maxBoxesOpen_, static_cast<int>(openBoxes_.size()));
            entries_.push_back("box " + box.text);
        }
        changed_.notify_all();
    }
    // Closes the top box (the one shown last), as the operator clicks OK; false when none is
    // open.
    bool CloseBox(CUpdateSession& session) {
        std::optional<int> id;
        {
            std::lock_guard hold(mutex_);
            if (!openBoxes_.empty()) {
                id = openBoxes_.back();
                openBoxes_.pop_back();
                entries_.push_back("closed");
            }
        }
        if (id) {
            session.BoxClosed(*id);
        }
        return id.has_value();
    }

    std::vector<std::string> Entries() {
        std::lock_guard hold(mutex_);
        return entries_;
    }
    std::uint64_t Synced() {
        std::lock_guard hold(mutex_);
        return synced_;
    }
    bool BoxOpen() {
        std::lock_guard hold(mutex_);
        return !openBoxes_.empty();
    }
    // A box whose step goes on after it is open: the session holds the conversation.
    bool HoldingBoxOpen() {
        std::lock_guard hold(mutex_);
        return std::any_of(openBoxes_.begin(), openBoxes_.end(), [this](int id) {
            return std::find(holdingBoxes_.begin(), holdingBoxes_.end(), id) != holdingBoxes_.end();
        });
    }
    int MaxBoxesOpen() {
        std::lock_guard hold(mutex_);
        return maxBoxesOpen_;
    }
    std::optional<session::UpdateFinished> Finished() {
        std::lock_guard hold(mutex_);
        return finished_;
    }
    bool Ended() {
        std::lock_guard hold(mutex_);
        return ended_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> entries_;
    std::vector<int> openBoxes_;     // bottom to top
    std::vector<int> holdingBoxes_;  // the ids of boxes whose step goes on after them
    int maxBoxesOpen_ = 0;
    std::uint64_t synced_ = 0;
    std::optional<session::UpdateFinished> finished_;
    bool ended_ = false;

    // The window's words, as the window would show them: its appended lines and its boxes go on
    // the timeline.
    class CTimelineScreen final : public IFrontEndScreen {
    public:
        explicit CTimelineScreen(CTimeline& timeline) : timeline_(timeline) {}
        int LineCount() const override { return lines_; }
        void AppendLine(const std::string& text) override {
            ++lines_;
            timeline_.Add("line " + text);
        }
        void DeleteLine(int) override { --lines_; }
        void ReplaceLine(int, const std::string&) override {}
        void SetCurrentLine(int) override {}
        void SetProgressRange(std::uint32_t) override {}
        void SetProgressPosition(std::uint32_t) override {}
        void ShowBox(const FrontEndBox& box) override { timeline_.BoxShown(box); }
        void SetCaption(const std::string&) override {}

    private:
        CTimeline& timeline_;
        int lines_ = 0;
    };
    // On the session's thread only.
    CTimelineScreen screen_{*this};
    CFrontEndTranscript transcript_{screen_};
};

// The receiver's side: replies the test queues, frames the session writes (into the timeline).
struct FakeLine : CFakeFarEnd {
    CTimeline* timeline = nullptr;
    bool failFastSpeed = false;
    bool loseWithFailedSpeed = false;
    std::uint32_t failingSpeed = 115200;  // the speed failFastSpeed fails
    // A failed speed change leaves the far end at another speed (a serial device server that
    // did not confirm it).
    bool speedFailureStops = false;
    // Open waits, as a network connect does, until the session's stop descriptor turns readable.
    bool openWaitsForStop = false;
    std::atomic<bool> opening{false};
};

class CTimelineLink final : public CFakeLink<FakeLine> {
public:
    using CFakeLink::CFakeLink;
    void SendBytes(const std::uint8_t* bytes, int length) override {
        const SentFrame frame = Decode({bytes, bytes + length});
        Far().timeline->Add(frame.idLetter == 'X' ? "block" : "probe");
    }
    std::optional<SpeedChangeFailure> SetBaudRate(std::uint32_t baudRate) override {
        if (!Far().failFastSpeed || baudRate != Far().failingSpeed) {
            return std::nullopt;
        }
        // A network port finds its connection gone while it changes the speed.
        lost_ = Far().loseWithFailedSpeed;
        SpeedChangeFailure failure;
        failure.deviceStep = {DeviceStep::WriteLineState, EIO, 1};  // worded as kSpeedFailure
        return failure;
    }
    bool TakeDeviceLoss() override {
        return std::exchange(lost_, false) || CFakeLink::TakeDeviceLoss();
    }
    bool SpeedFailureStopsTransfer() const override { return Far().speedFailureStops; }
    SerialOpenResult Open(std::int32_t port, std::uint32_t baud, char parity, int dataBits,
                          int stopBits, int bufferSize) override {
        if (!Far().openWaitsForStop) {
            return CFakeLink::Open(port, baud, parity, dataBits, stopBits, bufferSize);
        }
        Far().opening = true;
        SerialOpenResult result;
        pollfd stop{stop_, POLLIN, 0};
        // Far longer than any test waits: only the stop ends it.
        if (poll(&stop, 1, 60'000) == 1) {
            result.remoteFault = RemoteFault::Stopped;
        }
        return result;
    }

    // The session's stop descriptor, as the transport maker hands it over.
    int stop_ = -1;

private:
    bool lost_ = false;
};

std::vector<std::uint8_t> Copies(const std::vector<std::uint8_t>& reply, int copies) {
    std::vector<std::uint8_t> bytes;
    for (int i = 0; i < copies; ++i) {
        bytes.insert(bytes.end(), reply.begin(), reply.end());
    }
    return bytes;
}

std::vector<std::uint8_t> Join(std::vector<std::uint8_t> first,
                               const std::vector<std::uint8_t>& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

// Blocks of the image for board code 1903.
constexpr int kBlocks1903 = 615;

struct Read {
    std::vector<std::uint8_t> bytes;
    int afterBoxes = 0;  // sent once this many boxes have been shown
};

struct BoxRow {
    const char* name;
    bool failFastSpeed;
    std::vector<Read> reads;
    std::vector<std::string> boxes;
    // The timeline from the update's start, with runs of identical entries written "xN".
    std::vector<std::string> timeline;
    int mostBoxesOpen;  // stacked at once
};

// ctest lists a row by its name.
void PrintTo(const BoxRow& row, std::ostream* out) {
    *out << row.name;
}

// "line a", "line a", "line a" → "line a x3".
std::vector<std::string> Runs(const std::vector<std::string>& entries) {
    std::vector<std::string> runs;
    std::size_t i = 0;
    while (i < entries.size()) {
        std::size_t j = i;
        while (j < entries.size() && entries[j] == entries[i]) {
            ++j;
        }
        runs.push_back(j - i == 1 ? entries[i] : entries[i] + " x" + std::to_string(j - i));
        i = j;
    }
    return runs;
}

const std::vector<std::string> kProbingLines = {
    std::string("line ") + kHyphenLineWithBlank,
    std::string("line ") + kTurnOffLine,
    std::string("line ") + kPleaseWaitLine,
    std::string("line ") + kTurnOnLine,
    "started",
};

std::vector<std::string> Concat(std::vector<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (auto& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

const std::string kUnknown = "box Can't find the version of 19S6, please comfirm again!";
const std::vector<std::string> kCompletionLines = {
    std::string("line ") + kHyphenLine,
    "line Firmware update complete.",
    std::string("line ") + kPleaseTurnOffLine,
};
// What a normal transfer of 1903 writes before its first block.
const std::vector<std::string> kTransferStart = {std::string("line ") + kHyphenLine,
                                                 "line Begin to update PV8...",
                                                 "line Boot ID: 1903", "line Address: 0"};

// A session on COM1 over `line`, reporting to `timeline`; not yet started.
std::unique_ptr<CUpdateSession> SessionOver(const std::shared_ptr<FakeLine>& line,
                                            CTimeline& timeline) {
    SessionOptions options;
    options.portNumber = 1;
    options.probePorts = false;
    return std::make_unique<CUpdateSession>(
        timeline, options, [line](std::int32_t, int stop) {
            auto link = std::make_unique<CTimelineLink>(line);
            link->stop_ = stop;
            return link;
        });
}

class SessionBoxTest : public ::testing::TestWithParam<BoxRow> {};

TEST_P(SessionBoxTest, TheConversationAroundBoxes) {
    const BoxRow& row = GetParam();
    auto line = std::make_shared<FakeLine>();
    CTimeline timeline;
    line->timeline = &timeline;
    line->failFastSpeed = row.failFastSpeed;
    const std::unique_ptr<CUpdateSession> owned = SessionOver(line, timeline);
    CUpdateSession& session = *owned;
    ASSERT_TRUE(session.Start());
    ASSERT_TRUE(timeline.WaitFor([&] { return line->opened.load(); }));
    session.Update();

    int boxesShown = 0;
    const auto countBoxes = [&] {
        const auto entries = timeline.Entries();
        return static_cast<int>(std::count_if(
            entries.begin(), entries.end(), [](const auto& e) { return e.rfind("box ", 0) == 0; }));
    };
    std::uint64_t token = 0;
    // Nothing more can happen without the operator: every reply was taken and handled, or a
    // box that holds the conversation holds the rest.
    const auto settle = [&] {
        const auto deadline = std::chrono::steady_clock::now() + kWaitLimit;
        while (!line->Empty() && !timeline.HoldingBoxOpen()) {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline);
            std::this_thread::sleep_for(1ms);
        }
        // Answered once what was taken from the line has been handled, unless a box holds it.
        session.Sync(++token);
        while (timeline.Synced() < token && !timeline.HoldingBoxOpen()) {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline)
                << ::testing::PrintToString(timeline.Entries());
            std::this_thread::sleep_for(1ms);
        }
    };
    for (const Read& read : row.reads) {
        while (boxesShown < read.afterBoxes) {
            settle();
            ASSERT_TRUE(timeline.BoxOpen());
            boxesShown = countBoxes();
        }
        line->Receive(read.bytes);
    }
    for (;;) {
        settle();
        if (!timeline.CloseBox(session)) {
            break;
        }
    }
    session.Stop();
    session.Join();

    auto entries = timeline.Entries();
    const auto connected = std::find(entries.begin(), entries.end(), "connected");
    ASSERT_NE(connected, entries.end());
    entries.erase(entries.begin(), connected + 1);
    EXPECT_EQ(Runs(entries), row.timeline);
    std::vector<std::string> boxes;
    for (const std::string& entry : entries) {
        if (entry.rfind("box ", 0) == 0) {
            boxes.push_back(entry.substr(4));
        }
    }
    EXPECT_EQ(boxes, row.boxes);
    EXPECT_EQ(timeline.MaxBoxesOpen(), row.mostBoxesOpen);
}

const std::vector<std::uint8_t> kUnknownCode = Reply('S', 'S', "19S6");
const std::vector<std::uint8_t> kAck = Reply('S', 'X');

INSTANTIATE_TEST_SUITE_P(
    Rows, SessionBoxTest,
    ::testing::Values(
        // A box raised while one is open comes over it at once.
        BoxRow{"TwoUnknownCodesInOneRead",
               false,
               {{Join(kUnknownCode, kUnknownCode)}},
               {kUnknown.substr(4), kUnknown.substr(4)},
               Concat({kProbingLines, {kUnknown + " x2", "closed x2"}}),
               2},
        BoxRow{"TwoUnknownCodesInTwoReads",
               false,
               {{kUnknownCode}, {kUnknownCode, 1}},
               {kUnknown.substr(4), kUnknown.substr(4)},
               Concat({kProbingLines, {kUnknown + " x2", "closed x2"}}),
               2},
        // Never more than two boxes at once: a third board refused while two boxes are open
        // gets none.
        BoxRow{"ThreeUnknownCodesInOneRead",
               false,
               {{Join(Join(kUnknownCode, Reply('S', 'S', "19S7")), Reply('S', 'S', "19S9"))}},
               {kUnknown.substr(4), "Can't find the version of 19S7, please comfirm again!"},
               Concat({kProbingLines,
                       {kUnknown, "box Can't find the version of 19S7, please comfirm again!",
                        "closed x2"}}),
               2},
        // The completion reply that comes again while the completion box is open writes its
        // lines and a second box at once.
        BoxRow{"SecondCompletionReply",
               false,
               {{Join(Reply('S', 'S', "1903"), Copies(kAck, kBlocks1903 + 1))}},
               {kCompleteBox, kCompleteBox},
               Concat({kProbingLines,
                       kTransferStart,
                       {"block x615"},
                       kCompletionLines,
                       {"box " + kCompleteBox},
                       kCompletionLines,
                       {"box " + kCompleteBox, "closed x2"}}),
               2},
        BoxRow{"FloodOfAcknowledgementsAfterCompletion",
               false,
               {{Join(Reply('S', 'S', "1903"), Copies(kAck, kBlocks1903 + 3000))}},
               {kCompleteBox, kCompleteBox},
               Concat({kProbingLines,
                       kTransferStart,
                       {"block x615"},
                       kCompletionLines,
                       {"box " + kCompleteBox},
                       kCompletionLines,
                       {"box " + kCompleteBox},
                       // The rest, line by line, with no box.
                       Runs([] {
                           std::vector<std::string> rest;
                           for (int i = 0; i < 2999; ++i) {
                               rest.insert(rest.end(), kCompletionLines.begin(),
                                           kCompletionLines.end());
                           }
                           return rest;
                       }()),
                       {"closed x2"}}),
               2},
        // The transfer goes on after the failure's box: it waits for OK, and so does the
        // acknowledgement behind the board code.
        BoxRow{"FailedSpeedChangeSendsNothingUntilClosed",
               true,
               {{Join(Reply('S', 'S', "62S3"), kAck), 0}},
               {kSpeedFailure},
               // The first block after the box, and only then the acknowledgement that waited.
               Concat({kProbingLines,
                       {"box " + kSpeedFailure, "closed", std::string("line ") + kHyphenLine,
                        "line Begin to update TM3Cm...", "line Address: 0", "block x2"}}),
               1}),
    [](const auto& row) { return std::string(row.param.name); });

// Asks again and again until `done` holds or the wait limit passes: the timeline's own lock is
// taken by what is asked, so its WaitFor cannot ask it.
bool Eventually(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + kWaitLimit;
    while (!done() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(1ms);
    }
    return done();
}

// A line that knows its failed speed change left the far end at another speed (a serial device
// server that did not confirm it) ends the update before any block: the failure is shown as
// every failed speed change is, and the update ends with it, the board code named.
TEST(SessionSpeedTest, AnUnconfirmedSpeedEndsTheUpdateBeforeAnyBlock) {
    auto line = std::make_shared<FakeLine>();
    CTimeline timeline;
    line->timeline = &timeline;
    line->failFastSpeed = true;
    line->speedFailureStops = true;
    const std::unique_ptr<CUpdateSession> owned = SessionOver(line, timeline);
    CUpdateSession& session = *owned;
    ASSERT_TRUE(session.Start());
    ASSERT_TRUE(timeline.WaitFor([&] { return line->opened.load(); }));
    session.Update();
    line->Receive(Join(Reply('S', 'S', "62S3"), kAck));
    ASSERT_TRUE(Eventually([&] { return timeline.BoxOpen(); }));
    ASSERT_TRUE(timeline.CloseBox(session));
    session.Sync(1);
    ASSERT_TRUE(Eventually([&] { return timeline.Synced() >= 1; }));
    session.Stop();
    session.Join();

    auto entries = timeline.Entries();
    entries.erase(entries.begin(), std::find(entries.begin(), entries.end(), "connected") + 1);
    EXPECT_EQ(Runs(entries), Concat({kProbingLines, {"box " + kSpeedFailure, "closed"}}));
    const std::optional<session::UpdateFinished> finished = timeline.Finished();
    ASSERT_TRUE(finished.has_value());
    EXPECT_EQ(finished->result, UpdateOutcome::SpeedNotSet);
    EXPECT_EQ(finished->boardCode, "62S3");
    EXPECT_EQ(finished->detail, kSpeedFailure);
    EXPECT_EQ(finished->block, 0u);
}

// A stop while the port is still being opened (a network connect that waits) ends the open at
// once: the session ends without reporting a failed connect, which the operator did not cause.
TEST(SessionStopTest, AStopDuringTheConnectEndsItAtOnce) {
    auto line = std::make_shared<FakeLine>();
    CTimeline timeline;
    line->timeline = &timeline;
    line->openWaitsForStop = true;
    const std::unique_ptr<CUpdateSession> owned = SessionOver(line, timeline);
    CUpdateSession& session = *owned;
    ASSERT_TRUE(session.Start());
    const auto deadline = std::chrono::steady_clock::now() + kWaitLimit;
    while (!line->opening && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(1ms);
    }
    ASSERT_TRUE(line->opening);
    const auto stopped = std::chrono::steady_clock::now();
    session.Stop();
    session.Join();
    EXPECT_LT(std::chrono::steady_clock::now() - stopped, 5s);
    EXPECT_TRUE(timeline.Ended());
    EXPECT_TRUE(timeline.Entries().empty()) << ::testing::PrintToString(timeline.Entries());
}

// The probe speed's change at Update finds the connection gone and raises its box; the loss waits
// behind it. The operator breaks the connection and links again before closing the box: the news
// belonged to the closed port, and the new connection stays.
TEST(SessionLossNewsTest, TheNewsOfALossGoesWithThePortThatFoundIt) {
    auto line = std::make_shared<FakeLine>();
    CTimeline timeline;
    line->timeline = &timeline;
    line->failFastSpeed = true;
    line->loseWithFailedSpeed = true;
    line->failingSpeed = 9600;
    const std::unique_ptr<CUpdateSession> owned = SessionOver(line, timeline);
    CUpdateSession& session = *owned;
    ASSERT_TRUE(session.Start());
    ASSERT_TRUE(timeline.WaitFor([&] { return line->opened.load(); }));
    const auto eventually = Eventually;
    session.Update();
    ASSERT_TRUE(eventually([&] { return timeline.BoxOpen(); }));

    session.BreakConnection();
    session.Link();
    session.Sync(1);
    ASSERT_TRUE(eventually([&] { return timeline.Synced() >= 1; }));
    ASSERT_TRUE(timeline.CloseBox(session));
    session.Sync(2);
    ASSERT_TRUE(eventually([&] { return timeline.Synced() >= 2; }));

    const auto entries = timeline.Entries();
    EXPECT_EQ(std::count(entries.begin(), entries.end(), "connected"), 2)
        << ::testing::PrintToString(entries);
    const std::string lost = "line The connection to COM1 was lost.";
    EXPECT_TRUE(std::none_of(entries.begin(), entries.end(), [&](const std::string& e) {
        return e.rfind(lost, 0) == 0;
    })) << ::testing::PrintToString(entries);
    session.Stop();
    session.Join();
}

}  // namespace
