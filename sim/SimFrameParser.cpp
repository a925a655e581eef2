/*
 * Bytes pile up in held_ through Feed, and Scan walks them from the front, turning what is
 * complete into events and leaving an unfinished tail for the next call. heldTimes_ runs parallel
 * to held_, one time per byte, so both are extended, cut and cleared together. Events are appended
 * to the caller's vector, which is not cleared here.
 */
#include "sim/SimFrameParser.h"

#include <span>

#include "sim/SimWire.h"

std::size_t SimCommandFrame::WireSize() const {
    return payload.size() + kSimFrameOverhead;
}

void CSimFrameParser::Feed(const std::uint8_t* bytes, std::size_t count, SimTime when,
                           std::vector<SimParseEvent>& events) {
    held_.insert(held_.end(), bytes, bytes + count);
    heldTimes_.insert(heldTimes_.end(), count, when);
    Scan(events);
}

void CSimFrameParser::Reset(std::vector<SimParseEvent>& events) {
    // Scan leaves either nothing, a lone "$", or a begun frame starting with "$$".
    if (held_.size() >= 2) {
        events.push_back(SimParseEvent{SimParseKind::Cut, {}});
    } else {
        // Either nothing is held, which adds 0, or a lone "$" that never became a frame start.
        garbageBytes_ += held_.size();
    }
    held_.clear();
    heldTimes_.clear();
}

void CSimFrameParser::Scan(std::vector<SimParseEvent>& events) {
    std::size_t pos = 0;
    while (pos < held_.size()) {
        const std::size_t available = held_.size() - pos;
        if (held_[pos] != kSimDollar) {
            ++garbageBytes_;
            ++pos;
            continue;
        }
        if (available < 2) {
            break;  // a "$" at the very end: wait for the next byte
        }
        if (held_[pos + 1] != kSimDollar) {
            ++garbageBytes_;
            ++pos;
            continue;
        }
        // The length byte sits inside the header, at offset 5, so the frame's size is unknown
        // until the whole header is here.
        if (available < kSimHeaderSize) {
            break;
        }
        const std::size_t payloadSize = held_[pos + 5];
        const std::size_t frameSize = payloadSize + kSimFrameOverhead;
        if (available < frameSize) {
            break;
        }
        const std::size_t checksumAt = pos + kSimHeaderSize + payloadSize;
        if (held_[checksumAt + 1] != kSimCr || held_[checksumAt + 2] != kSimLf) {
            events.push_back(SimParseEvent{SimParseKind::BadLayout, {}});
            ++pos;  // the scan goes on inside the broken frame
            continue;
        }
        // The sum runs from the class letter to the last payload byte, leaving out the "$$" and
        // the checksum itself.
        const std::span<const std::uint8_t> summed(held_.data() + pos + 2, checksumAt - pos - 2);
        if (SimChecksum(summed) != held_[checksumAt]) {
            events.push_back(SimParseEvent{SimParseKind::BadChecksum, {}});
            pos += frameSize;
            continue;
        }
        SimParseEvent event;
        event.kind = SimParseKind::Frame;
        event.frame.classLetter = held_[pos + 2];
        event.frame.idLetter = held_[pos + 3];
        event.frame.recordId = held_[pos + 4];
        event.frame.payload.assign(held_.begin() + static_cast<std::ptrdiff_t>(pos + 6),
                                   held_.begin() + static_cast<std::ptrdiff_t>(checksumAt));
        event.frame.firstByteTime = heldTimes_[pos];
        events.push_back(std::move(event));
        pos += frameSize;
    }
    // Everything before pos has been dealt with. Erasing it leaves held_ starting at a candidate
    // "$", which the size test in Reset relies on.
    held_.erase(held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(pos));
    heldTimes_.erase(heldTimes_.begin(), heldTimes_.begin() + static_cast<std::ptrdiff_t>(pos));
}
