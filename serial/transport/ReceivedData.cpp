/*
 * Keeps received bytes in one vector: new data is appended at its end, and head_ moves forward as
 * bytes are used.
 */
#include "serial/transport/ReceivedData.h"

#include <algorithm>
#include <cctype>

void CReceivedData::Clear() {
    data_.clear();
    head_ = 0;
}

std::size_t CReceivedData::MakeRoom() {
    const std::size_t unread = data_.size() - head_;
    const std::size_t room = kRoom > unread ? kRoom - unread : 0;
    if (room == 0) {
        return 0;
    }
    // With 3000 bytes held and head_ at 2500, 500 are unread and room is 1547; head_ has passed
    // 2047, so the 2500 used bytes are erased and the 500 move to the front.
    if (head_ == data_.size() || head_ >= kRoom) {
        data_.erase(data_.begin(), data_.begin() + static_cast<std::ptrdiff_t>(head_));
        head_ = 0;
    }
    return room;
}

void CReceivedData::Consume(std::size_t count) {
    head_ = std::min(data_.size(), head_ + count);
}

std::string CReceivedData::PrintableText() const {
    std::string text;
    for (const std::uint8_t byte : Unread()) {
        if (std::isprint(byte) != 0) {
            text.push_back(static_cast<char>(byte));
        }
    }
    return text;
}
