#pragma once
// The data a network transport received and its owner has not used yet, bounded like the local
// terminal's ring: what does not fit waits in the socket. Used bytes are kept until the next
// read makes room, so Unread() stays valid until then. The owner's thread only.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "serial/transport/ReceiveRing.h"

class CReceivedData {
public:
    // The most unread data held at once.
    static constexpr std::size_t kRoom = CReceiveRing::kSize - 1;

    void Clear();
    // How many more bytes may be read now; drops used bytes first: all of them at once, or,
    // while some wait unused (the conversation is held), once the used part outgrows the room,
    // so the buffer stays bounded.
    std::size_t MakeRoom();
    // Where decoded data is appended.
    std::vector<std::uint8_t>& Tail() { return data_; }
    std::span<const std::uint8_t> Unread() const {
        return {data_.data() + head_, data_.size() - head_};
    }
    void Consume(std::size_t count);
    // The unread data's printable characters, as text ("Port already in use").
    std::string PrintableText() const;

private:
    std::vector<std::uint8_t> data_;
    std::size_t head_ = 0;  // what Consume used lies before it
};
