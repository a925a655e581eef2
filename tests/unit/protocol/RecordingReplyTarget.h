#pragma once
// A reply target that writes down every call the decoder makes, as readable lines, so that a
// test compares the whole conversation at once.

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "protocol/ReplyTarget.h"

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

class RecordingReplyTarget : public IReplyTarget {
public:
    void StopProbeTimer() override { events.push_back("stop probe timer"); }
    void OnBoardCodeReply(const std::uint8_t* message, std::size_t length) override {
        Record("board code", message, length);
        if (onBoardCode) {
            onBoardCode(message, length);
        }
    }
    void OnBlockAck(const std::uint8_t* message, std::size_t length) override {
        Record("block ack", message, length);
        if (onBlockAck) {
            onBlockAck(message, length);
        }
    }
    bool IsWaitingForCompletion() const override { return waiting; }
    void SetWaitingForCompletion(bool value) override {
        waiting = value;
        events.push_back(value ? "waiting := true" : "waiting := false");
    }
    void OnCompletionReply() override { events.push_back("completion reply"); }
    void ShowCompletionBox() override {
        events.push_back("completion box");
        if (onCompletionBox) {
            onCompletionBox();
        }
    }

    std::vector<std::string> events;
    std::vector<std::vector<std::uint8_t>> messages;
    bool waiting = false;
    // Run inside the handler, after it is recorded: a nested event loop, for instance.
    std::function<void(const std::uint8_t*, std::size_t)> onBoardCode;
    std::function<void(const std::uint8_t*, std::size_t)> onBlockAck;
    std::function<void()> onCompletionBox;

private:
    void Record(const char* what, const std::uint8_t* message, std::size_t length) {
        events.push_back(std::string(what) + " [" + std::to_string(length) + "] " +
                         Hex(message, length));
        messages.emplace_back(message, message + length);
    }
};
