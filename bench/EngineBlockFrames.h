#pragma once
// The block commands of one transfer, exactly as the engine's block transfer builds them: the
// engine itself runs the transfer ahead of time against a link that keeps every frame, with no
// port, no session and no screen. The floor then sends these bytes, so it never needs a copy of
// the engine's block sequence to stay in step with it.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

struct EngineTransfer {
    std::vector<std::vector<std::uint8_t>> blocks;  // every block command's frame, in order
    bool dualMode = false;          // a two-part update, which ends with the completion reply
    std::uint32_t baudRate = 9600;  // the line speed the engine switches to first
    std::string error;              // why the engine would start no transfer; empty when it would
};

// What the engine sends for a receiver whose board-code reply carried `message`, from the first
// block to the last.
EngineTransfer EngineBlockFrames(std::span<const std::uint8_t> message);
