#pragma once
// The engine, its events rendered by the transcript on a recording screen, and the session's end
// of the line over a recording link in place of the serial port, all on the test's own thread:
// every event the engine reports, every frame it asks for, every speed change and every pause is
// kept, and replies are fed in as if the device had sent them.

#include <gtest/gtest.h>

#include <cerrno>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "serial/transport/TransportFactory.h"

#include "update/transcript/Screen.h"
#include "update/transcript/Transcript.h"
#include "update/engine/UpdateEngine.h"
#include "update/engine/UpdateEvents.h"
#include "update/images/ImageSource.h"
#include "update/session/ReceiverLine.h"

struct LinkLog {
    std::vector<std::vector<std::uint8_t>> frames;
    std::vector<std::uint32_t> baudRates;  // every SetBaudRate, in order
    std::vector<std::uint8_t> incoming;    // received and not yet used by the engine
    int openResult = 1;
    int workersStart = 1;
    int opens = 0;
    std::int32_t openedPort = 0;
    // The line cannot be switched to another speed (a raw TCP port keeps its server's).
    bool speedFixedOnServer = false;
};

class CRecordingLink final : public ITransport {
public:
    explicit CRecordingLink(std::shared_ptr<LinkLog> log) : log_(std::move(log)) {}
    SerialOpenResult Open(std::int32_t portNumber, std::uint32_t, char, int, int, int) override {
        ++log_->opens;
        log_->openedPort = portNumber;
        SerialOpenResult result;
        result.opened = log_->openResult == 1;
        result.device = "/dev/recording";
        result.openError = result.opened ? 0 : ENOENT;
        return result;
    }
    bool StartWorkers() override { return log_->workersStart == 1; }
    int InputDescriptor() const override { return -1; }
    void PullInput(bool) override {}
    bool TakeDeviceLoss() override { return false; }
    std::optional<SpeedChangeFailure> SpeedChangeRefusal(std::uint32_t baudRate) const override {
        if (!log_->speedFixedOnServer) {
            return std::nullopt;
        }
        SpeedChangeFailure refusal;
        refusal.kind = SpeedChangeFailure::Kind::FixedOnServer;
        refusal.address = "socket://127.0.0.1:7000";
        refusal.baudRate = baudRate;
        return refusal;
    }
    void SendBytes(const std::uint8_t* bytes, int length) override {
        log_->frames.emplace_back(bytes, bytes + length);
    }
    // At most a ring's worth at a time, as the real ports hand it out.
    std::span<const std::uint8_t> Received() const override {
        return {log_->incoming.data(), std::min<std::size_t>(log_->incoming.size(), 2047)};
    }
    void Consume(std::size_t count) override {
        log_->incoming.erase(log_->incoming.begin(),
                             log_->incoming.begin() + static_cast<std::ptrdiff_t>(count));
    }
    std::optional<SpeedChangeFailure> SetBaudRate(std::uint32_t baudRate) override {
        log_->baudRates.push_back(baudRate);
        return std::nullopt;
    }
    bool WaitUntilWritten(std::chrono::milliseconds) override { return true; }

private:
    std::shared_ptr<LinkLog> log_;
};

// A decoded command frame as the receiver would read it.
struct SentFrame {
    char classLetter;
    char idLetter;
    std::uint8_t recordId;
    std::vector<std::uint8_t> payload;

    // Block commands: five header bytes, then the data.
    std::vector<std::uint8_t> Header() const { return {payload.begin(), payload.begin() + 5}; }
    std::vector<std::uint8_t> Data() const { return {payload.begin() + 5, payload.end()}; }
};

inline SentFrame Decode(const std::vector<std::uint8_t>& bytes) {
    SentFrame frame{
        static_cast<char>(bytes.at(2)), static_cast<char>(bytes.at(3)), bytes.at(4), {}};
    frame.payload.assign(bytes.begin() + 6, bytes.begin() + 6 + bytes.at(5));
    return frame;
}

// A reply frame with record id 0 and its checksum.
inline std::vector<std::uint8_t> Reply(char classLetter, char idLetter,
                                       const std::string& payload = {}) {
    std::vector<std::uint8_t> frame;
    frame.reserve(payload.size() + 9);
    for (char c : {'$', '$', classLetter, idLetter, '\0', static_cast<char>(payload.size())}) {
        frame.push_back(static_cast<std::uint8_t>(c));
    }
    for (char c : payload) {
        frame.push_back(static_cast<std::uint8_t>(c));
    }
    std::uint8_t checksum = 0;
    for (std::size_t i = 2; i < frame.size(); ++i) {
        checksum ^= frame[i];
    }
    frame.push_back(checksum);
    frame.push_back('\r');
    frame.push_back('\n');
    return frame;
}

// The engine's events, and the screen the transcript renders them on, recorded; the probe is
// only marked running or not. What the engine asks of the line is done at once, as the session
// does it: a speed change is answered as soon as the engine's call has returned.
class CRecordingEngine final : public IScreen, private IEngineActions, private IUpdateEvents {
public:
    struct MessageBox {
        std::string text;
        std::string caption;
        BoxIcon icon;
    };

    CRecordingEngine(TransportMaker makeTransport, const CImageSource& images)
        : transcript_(*this),
          line_(std::move(makeTransport), false),
          engine_(*this, *this, images) {}

    // Link, Break connection and Update as the session carries them out.
    void Link() {
        if (!engine_.IsConnected() && line_.Open(engine_.PortNumber())) {
            engine_.OnConnected({line_.SpeedChangeRefusal(CUpdateEngine::kFastBaudRate),
                                 line_.SpeedFailureStopsTransfer()});
        }
    }
    void BreakConnection() {
        line_.Close();
        engine_.OnBreakConnection();
    }
    void Update() {
        engine_.Update();
        AnswerSpeedChange();
    }
    // Hands the engine every whole reply the line holds.
    void TakeReplies() {
        while (const auto reply = line_.NextReply()) {
            engine_.OnReply(*reply);
            AnswerSpeedChange();
        }
    }
    // Every pause a frame was asked to wait, in order.
    const std::vector<std::chrono::milliseconds>& Pauses() const { return pauses_; }
    void ClearPauses() { pauses_.clear(); }

    CUpdateEngine& Engine() { return engine_; }
    const std::vector<std::string>& Lines() const { return lines_; }
    int CurrentLine() const { return currentLine_; }
    std::uint32_t ProgressMaximum() const { return progressMaximum_; }
    std::uint32_t ProgressPosition() const { return progressPosition_; }
    const std::vector<MessageBox>& MessageBoxes() const { return boxes_; }
    const std::string& Caption() const { return caption_; }
    bool ProbeRunning() const { return probing_; }
    const std::vector<UpdateEvent>& Events() const { return events_; }
    const std::vector<UpdateIdentity>& Identities() const { return identities_; }
    const std::vector<UpdateOutcome>& Outcomes() const { return outcomes_; }

    void AppendLine(const std::string& text) override { lines_.push_back(text); }
    void DeleteLine(int index) override {
        if (index >= 0 && index < LineCount()) {
            lines_.erase(lines_.begin() + index);
        }
    }
    int LineCount() const override { return static_cast<int>(lines_.size()); }
    void SetCurrentLine(int index) override { currentLine_ = index; }
    void SetProgressRange(std::uint32_t maximum) override { progressMaximum_ = maximum; }
    void SetProgressPosition(std::uint32_t position) override { progressPosition_ = position; }
    void ShowMessageBox(const std::string& text, const std::string& caption,
                        BoxIcon icon) override {
        boxes_.push_back({text, caption, icon});
    }
    void SetCaption(const std::string& text) override { caption_ = text; }
    void StartProbing(std::chrono::milliseconds) override { probing_ = true; }
    void StopProbing() override { probing_ = false; }
    void SendFrame(std::chrono::milliseconds pause, const CommandFrame& frame) override {
        pauses_.push_back(pause);
        line_.Write(frame);
    }
    void SetSpeed(std::uint32_t baudRate) override { speedAsked_ = baudRate; }

private:
    void AnswerSpeedChange() {
        if (speedAsked_ != 0) {
            engine_.OnSpeedChanged(line_.SetSpeed(std::exchange(speedAsked_, 0)));
        }
    }

    void OnUpdateEvent(const UpdateEvent& event) override {
        events_.push_back(event);
        if (const auto* identified = std::get_if<engine::Identified>(&event)) {
            identities_.push_back(identified->identity);
        }
        if (const auto outcome = OutcomeOf(event)) {
            outcomes_.push_back(*outcome);
        }
        transcript_.OnUpdateEvent(event);
    }

    std::vector<std::string> lines_;
    int currentLine_ = -1;
    std::uint32_t progressMaximum_ = 0;
    std::uint32_t progressPosition_ = 0;
    std::vector<MessageBox> boxes_;
    std::string caption_ = "Ostrel";
    bool probing_ = false;
    std::vector<UpdateEvent> events_;
    std::vector<UpdateIdentity> identities_;
    std::vector<UpdateOutcome> outcomes_;
    std::vector<std::chrono::milliseconds> pauses_;
    CTranscript transcript_;
    CReceiverLine line_;
    std::uint32_t speedAsked_ = 0;  // a speed change the engine awaits
    CUpdateEngine engine_;
};

class EngineTest : public ::testing::Test {
protected:
    EngineTest()
        : log(std::make_shared<LinkLog>()),
          ui([log = log](std::int32_t, int) { return std::make_unique<CRecordingLink>(log); },
             images) {
        ui.Engine().SetPortNumber(1);
        ui.Link();
    }

    const std::vector<std::chrono::milliseconds>& Pauses() const { return ui.Pauses(); }

    // As if the port had read the bytes: the engine gets every whole reply in them.
    void Receive(const std::vector<std::uint8_t>& bytes) {
        log->incoming.insert(log->incoming.end(), bytes.begin(), bytes.end());
        ui.TakeReplies();
    }

    SentFrame LastFrame() const { return Decode(log->frames.back()); }

    // Acknowledges block after block until the engine sends nothing more.
    void AcknowledgeAll() {
        for (;;) {
            const std::size_t before = log->frames.size();
            Receive(Reply('S', 'X'));
            if (log->frames.size() == before) {
                return;
            }
        }
    }

    std::shared_ptr<LinkLog> log;
    CImageSource images;  // the test's own: what one test puts in it reaches no other
    CRecordingEngine ui;
};
