// Arbitrary received bytes through the reply decoder, as the main frame feeds them: every byte
// from the front of one shared queue, each delivered frame dispatched at once. Handlers re-enter
// the decoder the way a nested event loop does, taking a few more bytes from the same queue.
//
// The first input byte sets the completion flag (bit 0) and how many bytes a handler feeds
// nested (bits 1-4); the rest is the byte stream. A first byte of FF also repeats the stream 29
// times, so that inputs of libFuzzer's usual size still reach the 30000-byte message limit
// (only for that one value, as such long runs slow the fuzzer down).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "protocol/ReplyDecoder.h"

namespace {

void Check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

constexpr int kMaxNesting = 4;
// The control byte that repeats the stream: 29 repeats of 19 continuation frames of 56 bytes
// pass the 30000-byte message limit.
constexpr std::uint8_t kLongRunControl = 0xFF;
constexpr std::size_t kLongRepeats = 29;

class CheckingTarget final : public IReplyTarget {
public:
    CheckingTarget(CReplyDecoder& decoder, const std::uint8_t* bytes, std::size_t size,
                   std::size_t repeats, std::size_t nestedBytes, bool waiting)
        : decoder_(decoder),
          bytes_(bytes),
          size_(size),
          total_(size * repeats),
          nestedBytes_(nestedBytes),
          waiting_(waiting) {}

    // Feeds up to `count` bytes from the front of the queue.
    void FeedFromQueue(std::size_t count) {
        for (std::size_t i = 0; i < count && next_ < total_; ++i) {
            const std::uint8_t byte = bytes_[next_++ % size_];
            const bool delivered = decoder_.FeedByte(byte);
            CheckDecoder();
            if (delivered) {
                decoder_.DispatchReply(*this);
                CheckDecoder();
            }
        }
    }

    bool QueueEmpty() const { return next_ == total_; }

    void StopProbeTimer() override {}
    void OnBoardCodeReply(const std::uint8_t* message, std::size_t length) override {
        OnMessage(message, length);
    }
    void OnBlockAck(const std::uint8_t* message, std::size_t length) override {
        OnMessage(message, length);
    }
    bool IsWaitingForCompletion() const override { return waiting_; }
    void SetWaitingForCompletion(bool waiting) override {
        Check(completionPending_ && !waiting);
        waiting_ = waiting;
    }
    void OnCompletionReply() override {
        Check(waiting_);
        completionPending_ = true;
    }
    void ShowCompletionBox() override {
        Check(completionPending_ && !waiting_);
        completionPending_ = false;
        Nest();
    }

private:
    void CheckDecoder() const {
        Check(decoder_.MessageLength() <= CReplyDecoder::kMessageCapacity);
        Check(static_cast<int>(decoder_.State()) >= 0 && static_cast<int>(decoder_.State()) <= 20);
    }

    void OnMessage(const std::uint8_t* message, std::size_t length) {
        Check(message != nullptr);
        Check(length <= CReplyDecoder::kMessageCapacity);
        // Every byte of the message is readable, and stays the same across a nested loop.
        const std::vector<std::uint8_t> before(message, message + length);
        Nest();
        Check(std::equal(before.begin(), before.end(), message));
    }

    void Nest() {
        if (depth_ < kMaxNesting && nestedBytes_ > 0) {
            ++depth_;
            FeedFromQueue(nestedBytes_);
            --depth_;
        }
    }

    CReplyDecoder& decoder_;
    const std::uint8_t* bytes_;
    std::size_t size_;
    std::size_t total_;
    std::size_t next_ = 0;
    std::size_t nestedBytes_;
    bool waiting_;
    bool completionPending_ = false;
    int depth_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const bool waiting = (data[0] & 0x01) != 0;
    const std::size_t nestedBytes = (data[0] >> 1) & 0x0F;
    const std::size_t repeats = data[0] == kLongRunControl ? kLongRepeats : 1;
    auto decoder = std::make_unique<CReplyDecoder>();
    CheckingTarget target(*decoder, data + 1, size - 1, repeats, nestedBytes, waiting);
    while (!target.QueueEmpty()) {
        target.FeedFromQueue(size);
    }
    return 0;
}
