/*
 * Builds the receiver's replies as raw bytes. BuildSimReplyMessage slices a message and passes
 * each slice to AppendSimReplyFrame, which adds one frame to the shared buffer and seals it with
 * SimChecksum.
 */
#include "sim/SimWire.h"

#include <stdexcept>

std::uint8_t SimChecksum(std::span<const std::uint8_t> bytes) {
    std::uint8_t sum = 0;
    for (std::uint8_t byte : bytes) {
        sum ^= byte;
    }
    return sum;
}

void AppendSimReplyFrame(std::uint8_t classLetter, std::uint8_t idLetter,
                         std::span<const std::uint8_t> payload, std::vector<std::uint8_t>& out) {
    // The length field is a single byte: 256 would go out as 0.
    if (payload.size() > kSimMaxPayload) {
        throw std::invalid_argument("reply frame payload longer than 255 bytes");
    }
    // The buffer may already hold earlier frames, which the checksum must leave out.
    const std::size_t start = out.size();
    out.push_back(kSimDollar);
    out.push_back(kSimDollar);
    out.push_back(classLetter);
    out.push_back(idLetter);
    out.push_back(kSimReplyRecordId);
    out.push_back(static_cast<std::uint8_t>(payload.size()));
    out.insert(out.end(), payload.begin(), payload.end());
    // The checksum runs from the class letter to the last payload byte.
    const std::span<const std::uint8_t> summed(out.data() + start + 2, out.size() - start - 2);
    out.push_back(SimChecksum(summed));
    out.push_back(kSimCr);
    out.push_back(kSimLf);
}

std::vector<std::uint8_t> BuildSimReplyMessage(std::uint8_t classLetter, std::uint8_t idLetter,
                                               std::span<const std::uint8_t> message) {
    std::vector<std::uint8_t> out;
    // 120 bytes become 55, 55 and 10. Exactly 55 become 55 and an empty final frame, without which
    // the message would never end.
    while (message.size() > kSimFinalPayloadMax) {
        AppendSimReplyFrame(classLetter, idLetter, message.first(kSimContinuationPayload), out);
        message = message.subspan(kSimContinuationPayload);
    }
    AppendSimReplyFrame(classLetter, idLetter, message, out);
    return out;
}
