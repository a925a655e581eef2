/*
 * Stands in for the engine behind the reply decoder: Take asks MeaningOf what a reply means in the
 * current waiting state and adds the matching lines to events. Board codes and block acks also
 * keep their raw bytes in messages, so a test can check the bytes without parsing text.
 */
#pragma once
// Writes down what each reply makes the engine do, by the reply table's meaning, as readable lines
// in the engine's order, so that a test compares the whole conversation at once.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <span>

#include "update/engine/ReplyTable.h"

inline std::string Hex(const std::uint8_t* bytes, std::size_t length) {
    std::string text;
    for (std::size_t i = 0; i < length; ++i) {
        // Room for a blank, two hex digits and the terminating zero.
        char cell[4];
        std::snprintf(cell, sizeof cell, i == 0 ? "%02X" : " %02X", bytes[i]);
        text += cell;
    }
    return text;
}

inline std::string Hex(const std::vector<std::uint8_t>& bytes) {
    return Hex(bytes.data(), bytes.size());
}

class RecordingReplyTarget {
public:
    void Take(const ReplyMessage& reply) {
        switch (MeaningOf(reply, waiting)) {
            case ReplyMeaning::BoardCode:
                events.push_back("stop probe timer");
                Record("board code", reply.bytes.data(), reply.bytes.size());
                break;
            case ReplyMeaning::BlockAck:
                events.push_back("stop probe timer");
                Record("block ack", reply.bytes.data(), reply.bytes.size());
                break;
            case ReplyMeaning::ProbeAnswered:
                events.push_back("stop probe timer");
                break;
            case ReplyMeaning::Completion:
                events.push_back("completion reply");
                // Cleared before the box is noted, so a further completion reply is judged with
                // waiting already false.
                waiting = false;
                events.push_back("waiting := false");
                events.push_back("completion box");
                break;
            case ReplyMeaning::Nothing:
                break;
        }
    }

    std::vector<std::string> events;
    std::vector<std::vector<std::uint8_t>> messages;
    bool waiting = false;

private:
    // An empty message still leaves the blank after the bracket, as in "block ack [0] ".
    void Record(const char* what, const std::uint8_t* message, std::size_t length) {
        events.push_back(std::string(what) + " [" + std::to_string(length) + "] " +
                         Hex(message, length));
        messages.emplace_back(message, message + length);
    }
};
