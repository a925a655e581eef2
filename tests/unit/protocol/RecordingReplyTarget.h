#pragma once
// Reply handlers that write down every call the reply table makes, as readable lines, so that a
// test compares the whole conversation at once.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <span>

#include "update/ReplyTable.h"

inline std::string Hex(const std::uint8_t* bytes, std::size_t length) {
    std::string text;
    for (std::size_t i = 0; i < length; ++i) {
        char cell[4];
        std::snprintf(cell, sizeof cell, i == 0 ? "%02X" : " %02X", bytes[i]);
        text += cell;
    }
    return text;
}

inline std::string Hex(const std::vector<std::uint8_t>& bytes) {
    return Hex(bytes.data(), bytes.size());
}

class RecordingReplyTarget : public IReplyHandlers {
public:
    void StopProbeTimer() override { events.push_back("stop probe timer"); }
    void OnBoardCodeReply(std::span<const std::uint8_t> message) override {
        Record("board code", message.data(), message.size());
    }
    void OnBlockAck(std::span<const std::uint8_t> message) override {
        Record("block ack", message.data(), message.size());
    }
    bool IsWaitingForCompletion() const override { return waiting; }
    void SetWaitingForCompletion(bool value) override {
        waiting = value;
        events.push_back(value ? "waiting := true" : "waiting := false");
    }
    void OnCompletionReply() override { events.push_back("completion reply"); }
    void ShowCompletionBox() override { events.push_back("completion box"); }

    std::vector<std::string> events;
    std::vector<std::vector<std::uint8_t>> messages;
    bool waiting = false;

private:
    void Record(const char* what, const std::uint8_t* message, std::size_t length) {
        events.push_back(std::string(what) + " [" + std::to_string(length) + "] " +
                         Hex(message, length));
        messages.emplace_back(message, message + length);
    }
};
