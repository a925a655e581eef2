#pragma once
// Finds the program's command frames in the bytes the simulator reads from the line.
//
// Frames carry 0 to 255 payload bytes (layout in sim/SimWire.h). The parser scans for "$$",
// waits until the length byte's frame is complete, and then checks it:
//  - no CR LF where the length byte puts them: a bad layout. Only the first "$" is given up and
//    the scan goes on from the byte after it, so a real frame hidden inside the broken one (a
//    frame whose length byte was garbled, say) is still found;
//  - CR LF in place but a wrong checksum: a bad checksum; the whole frame is skipped;
//  - otherwise a frame, handed out with the time its first byte was read.
// Bytes skipped while looking for "$$" are counted as garbage.
//
// There is no time limit between bytes: a frame cut short is completed by whatever comes next,
// as on a real line. Reset drops a frame begun when the peer closed the line.
//
// One thread only; no locking.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

using SimClock = std::chrono::steady_clock;
using SimTime = SimClock::time_point;

struct SimCommandFrame {
    std::uint8_t classLetter = 0;
    std::uint8_t idLetter = 0;
    std::uint8_t recordId = 0;
    std::vector<std::uint8_t> payload;
    SimTime firstByteTime{};

    // The frame's length on the wire.
    std::size_t WireSize() const;
};

enum class SimParseKind {
    Frame,        // a sound frame
    BadChecksum,  // CR LF in place, checksum wrong
    BadLayout,    // no CR LF where the length byte puts them
    Cut,          // a frame begun before the peer closed the line (Reset)
};

struct SimParseEvent {
    SimParseKind kind = SimParseKind::Frame;
    SimCommandFrame frame;  // filled for Frame only
};

class CSimFrameParser {
public:
    // Takes `count` bytes read at `when` and appends an event for every frame completed, sound
    // or not, in line order.
    void Feed(const std::uint8_t* bytes, std::size_t count, SimTime when,
              std::vector<SimParseEvent>& events);

    // The peer closed the line: forgets what is held. A begun frame becomes a Cut event.
    void Reset(std::vector<SimParseEvent>& events);

    // Bytes given up while looking for "$$", since the start.
    std::uint64_t GarbageBytes() const { return garbageBytes_; }

private:
    void Scan(std::vector<SimParseEvent>& events);

    // Bytes not yet taken, from the first candidate "$" on, with the time each was read.
    std::vector<std::uint8_t> held_;
    std::vector<SimTime> heldTimes_;
    std::uint64_t garbageBytes_ = 0;
};
