#pragma once
// The engine on a recording screen (the headless front end) and a recording link in place of
// the serial port: every frame the engine sends, every speed change and every pause is kept,
// and replies are fed in as if the reader thread had received them.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "update/SerialLink.h"
#include "update/headless/HeadlessFrontEnd.h"

struct LinkLog {
    std::vector<std::vector<std::uint8_t>> frames;
    std::vector<std::uint32_t> baudRates;  // every SetBaudRate, in order
    std::vector<std::uint8_t> incoming;    // what the next TakeReceived hands out
    int openResult = 1;
    int opens = 0;
    std::int32_t openedPort = 0;
};

class CRecordingLink final : public ISerialLink {
public:
    explicit CRecordingLink(std::shared_ptr<LinkLog> log) : log_(std::move(log)) {}
    int Open(ISerialOwner*, std::int32_t portNumber, std::uint32_t, char, int, int, std::uint32_t,
             int) override {
        ++log_->opens;
        log_->openedPort = portNumber;
        return log_->openResult;
    }
    int StartWorkers() override { return 1; }
    void SendBytes(const std::uint8_t* bytes, int length) override {
        log_->frames.emplace_back(bytes, bytes + length);
    }
    std::uint32_t TakeReceived(std::uint8_t* destination) override {
        const std::size_t count = std::min<std::size_t>(log_->incoming.size(), 2048);
        std::copy_n(log_->incoming.begin(), count, destination);
        destination[count] = 0;
        log_->incoming.erase(log_->incoming.begin(), log_->incoming.begin() + count);
        return static_cast<std::uint32_t>(count);
    }
    void SetBaudRate(std::uint32_t baudRate) override { log_->baudRates.push_back(baudRate); }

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

class EngineTest : public ::testing::Test {
protected:
    EngineTest()
        : log(std::make_shared<LinkLog>()),
          ui([log = log] { return std::make_unique<CRecordingLink>(log); }) {
        Pauses().clear();
        ui.Frame().SetPauseFunction(
            [](std::chrono::milliseconds pause) { Pauses().push_back(pause); });
        ui.Frame().portNumber = 1;
        ui.Frame().ConnectPort();
    }

    static std::vector<std::chrono::milliseconds>& Pauses() {
        static std::vector<std::chrono::milliseconds> pauses;
        return pauses;
    }

    // As if the reader thread had stored the bytes and posted "bytes received" for port 1.
    void Receive(const std::vector<std::uint8_t>& bytes) {
        log->incoming.insert(log->incoming.end(), bytes.begin(), bytes.end());
        ui.Frame().OnCommReceived(static_cast<std::uint32_t>(bytes.size()), 1);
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
    CHeadlessFrontEnd ui;
};
