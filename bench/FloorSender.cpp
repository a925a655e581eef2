#include "FloorSender.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <optional>
#include <thread>

#include "protocol/CommandFrame.h"
#include "protocol/ReplyDecoder.h"
#include "update/BoardCatalogue.h"
#include "update/images/ImageSource.h"

namespace {

using Clock = std::chrono::steady_clock;

// The program's own schedule and constants, restated: the floor must send what it sends.
constexpr std::chrono::milliseconds kProbePeriod{300};
constexpr std::chrono::milliseconds kFirstBlockPause{20};
constexpr std::uint8_t kProbeRecordId = 24;
constexpr char kProbeText[] = "SS, B49,B54,";
constexpr std::uint8_t kClassLetter = 'S';
constexpr std::uint8_t kBoardCodeId = 'S';
constexpr std::uint8_t kBlockId = 'X';
constexpr std::uint8_t kCompletionId = 'C';
constexpr std::uint32_t kBlockDataSize = 128;
constexpr std::size_t kBlockHeaderSize = 5;
constexpr std::uint8_t kPxa271RecordId = 21;
constexpr std::uint8_t kFpgaRecordId = 20;
constexpr std::uint8_t kErasedFlash = 0xFF;

std::string ErrorText(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
}

// The device, open and raw; closed when it goes.
class CDevice {
public:
    explicit CDevice(const std::string& path)
        : fd_(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC)) {}
    ~CDevice() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    CDevice(const CDevice&) = delete;
    CDevice& operator=(const CDevice&) = delete;

    int Fd() const { return fd_; }

    bool SetRaw(speed_t speed) {
        termios settings{};
        if (tcgetattr(fd_, &settings) != 0) {
            return false;
        }
        cfmakeraw(&settings);
        settings.c_cflag |= CLOCAL | CREAD;
        cfsetispeed(&settings, speed);
        cfsetospeed(&settings, speed);
        return tcsetattr(fd_, TCSANOW, &settings) == 0;
    }

    // Writes all of it, waiting in poll() while the line is full.
    bool WriteAll(const std::uint8_t* bytes, std::size_t length, Clock::time_point deadline) {
        while (length > 0) {
            const ssize_t written = ::write(fd_, bytes, length);
            if (written > 0) {
                bytes += written;
                length -= static_cast<std::size_t>(written);
                continue;
            }
            if (written < 0 && errno != EAGAIN && errno != EINTR) {
                return false;
            }
            if (!Wait(POLLOUT, deadline)) {
                return false;
            }
        }
        return true;
    }

    // Reads what is there, after waiting for it until `until`; 0 when nothing came, -1 on error.
    ssize_t ReadSome(std::uint8_t* buffer, std::size_t size, Clock::time_point until) {
        for (;;) {
            const ssize_t got = ::read(fd_, buffer, size);
            if (got > 0) {
                return got;
            }
            if (got == 0 || (errno != EAGAIN && errno != EINTR)) {
                return -1;
            }
            if (!Wait(POLLIN, until)) {
                return 0;
            }
        }
    }

private:
    bool Wait(short events, Clock::time_point until) {
        for (;;) {
            const auto left =
                std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now()).count();
            if (left <= 0) {
                return false;
            }
            pollfd entry{fd_, events, 0};
            const int ready = ::poll(&entry, 1, static_cast<int>(left));
            if (ready > 0) {
                return true;
            }
            if (ready < 0 && errno != EINTR) {
                return false;
            }
        }
    }

    int fd_;
};

// The receiver's replies as the engine's decoder reads them: whole reply messages of class S, in
// arrival order.
class CReplyReader {
public:
    // Reads and decodes until a message with the id letter `id` is complete, passing over
    // others, or `until` passes; the message's bytes, or nothing (`error` says why when the
    // device failed, stays empty when the time ran out).
    std::optional<std::vector<std::uint8_t>> Await(CDevice& device, std::uint8_t id,
                                                   Clock::time_point until, std::string& error) {
        for (;;) {
            while (!messages_.empty()) {
                Message message = std::move(messages_.front());
                messages_.pop_front();
                if (message.id == id) {
                    return std::move(message.bytes);
                }
            }
            std::uint8_t buffer[256];
            const ssize_t got = device.ReadSome(buffer, sizeof buffer, until);
            if (got < 0) {
                error = ErrorText("read");
                return std::nullopt;
            }
            if (got == 0) {
                return std::nullopt;
            }
            for (ssize_t i = 0; i < got; ++i) {
                if (!decoder_.FeedByte(buffer[i])) {
                    continue;
                }
                if (const std::optional<ReplyMessage> message = decoder_.JoinFrame();
                    message && message->classLetter == kClassLetter) {
                    messages_.push_back(
                        {message->idLetter, {message->bytes.begin(), message->bytes.end()}});
                }
            }
        }
    }

private:
    struct Message {
        std::uint8_t id;
        std::vector<std::uint8_t> bytes;
    };
    CReplyDecoder decoder_;
    std::deque<Message> messages_;
};

}  // namespace

CFloorBlockSequence::CFloorBlockSequence(const std::uint8_t* image, std::uint32_t length)
    : image_(image), imageLength_(length) {}

CFloorBlockSequence::CFloorBlockSequence(std::span<const std::uint8_t> pxa271,
                                         std::span<const std::uint8_t> fpga)
    : dual_(true),
      image_(pxa271.data()),
      imageLength_(static_cast<std::uint32_t>(pxa271.size())),
      fpga_(fpga) {}

bool CFloorBlockSequence::Next(std::vector<std::uint8_t>& frame) {
    std::uint8_t payload[kBlockHeaderSize + kBlockDataSize];
    // The header's third value is the address the previous block led up to, taken before a new
    // record group starts the count again from 0, as the engine does.
    const std::uint32_t previousHigh = blockAddress_ >> 8;
    const std::uint32_t count = dual_ ? ReadDualBlock(payload + kBlockHeaderSize)
                                      : ReadRecordBlock(payload + kBlockHeaderSize);
    if (count == 0) {
        return false;
    }
    const std::uint32_t header[kBlockHeaderSize] = {0, 0, previousHigh, blockAddress_ >> 8,
                                                    blockAddress_ % 256};
    for (std::size_t i = 0; i < kBlockHeaderSize; ++i) {
        payload[i] = static_cast<std::uint8_t>(header[i]);
    }
    blockAddress_ += count;
    CommandFrame built;
    BuildCommandFrame(kClassLetter, kBlockId, recordId_, payload, built);
    frame.assign(built.bytes.begin(), built.bytes.begin() + static_cast<long>(built.length));
    return true;
}

std::uint32_t CFloorBlockSequence::ReadRecordBlock(std::uint8_t* data) {
    if (readPos_ < imageLength_) {
        const std::uint8_t recordIdByte = image_[readPos_++];
        if (recordIdByte != lastRecordId_) {
            recordId_ = recordIdByte;
            lastRecordId_ = recordIdByte;
            blockAddress_ = 0;
        }
    }
    const std::uint32_t count = CopyBlock(data);
    readPos_ += count;
    return count;
}

std::uint32_t CFloorBlockSequence::ReadDualBlock(std::uint8_t* data) {
    const bool secondPartOnEntry = secondPart_;
    if (!secondPart_) {
        if (readPos_ < imageLength_) {
            recordId_ = kPxa271RecordId;
        } else {
            // The second part always sends at least the block that opens it.
            recordId_ = kFpgaRecordId;
            secondPart_ = true;
            image_ = fpga_.data();
            imageLength_ = static_cast<std::uint32_t>(fpga_.size());
            readPos_ = 0;
            blockAddress_ = 0;
        }
    }
    if (secondPartOnEntry && readPos_ >= imageLength_) {
        return 0;
    }
    CopyBlock(data);
    readPos_ += kBlockDataSize;
    return kBlockDataSize;
}

std::uint32_t CFloorBlockSequence::CopyBlock(std::uint8_t* data) const {
    const std::uint32_t count =
        std::min(kBlockDataSize, imageLength_ - std::min(readPos_, imageLength_));
    if (count > 0) {
        std::memcpy(data, image_ + readPos_, count);
    }
    std::memset(data + count, kErasedFlash, kBlockDataSize - count);
    return count;
}

FloorRun RunFloorSender(const std::string& devicePath, std::chrono::milliseconds deadline) {
    FloorRun run;
    const Clock::time_point end = Clock::now() + deadline;
    CDevice device(devicePath);
    if (device.Fd() < 0) {
        run.error = ErrorText(("open " + devicePath).c_str());
        return run;
    }
    if (!device.SetRaw(B9600)) {
        run.error = ErrorText("tcsetattr");
        return run;
    }
    tcflush(device.Fd(), TCIOFLUSH);
    CReplyReader replies;

    // Probe until the board code comes.
    CommandFrame probe;
    EncodeCommandFrame(kProbeText, kProbeRecordId, probe);
    std::optional<std::vector<std::uint8_t>> boardReply;
    while (!boardReply) {
        if (Clock::now() >= end) {
            run.error = "no board code before the deadline";
            return run;
        }
        if (!device.WriteAll(probe.bytes.data(), probe.length, end)) {
            run.error = ErrorText("write the probe");
            return run;
        }
        boardReply = replies.Await(device, kBoardCodeId, std::min(end, Clock::now() + kProbePeriod),
                                   run.error);
        if (!run.error.empty()) {
            return run;
        }
    }
    std::string code = FirstWord(boardReply->data(), boardReply->size());
    const bool normalised = NormaliseBoardCode(code);
    run.boardCode = code;
    const CatalogueEntry* entry = FindCatalogueEntry(code);
    if (entry == nullptr) {
        run.error = "board code " + code + " is not in the catalogue";
        return run;
    }
    if (entry->speedRule == SpeedRule::Always ||
        (entry->speedRule == SpeedRule::IfNormalised && normalised)) {
        if (!device.SetRaw(B115200)) {
            run.error = ErrorText("switch to 115200 baud");
            return run;
        }
    }
    const CImageSource& images = CImageSource::Instance();
    std::optional<CFloorBlockSequence> blocks;
    if (entry->image == kDualModeImage) {
        const auto pxa271 = images.ResourceImage(kPxa271ResourceType, kPxa271ResourceId);
        const auto fpga = images.ResourceImage(kFpgaResourceType, kFpgaResourceId);
        if (!pxa271 || !fpga) {
            run.error = "a resource image of the two-part update is missing";
            return run;
        }
        blocks.emplace(*pxa271, *fpga);
    } else {
        const EmbeddedImage& image = images.Embedded(entry->image);
        blocks.emplace(image.bytes, image.lengthWord);
    }

    const Clock::time_point start = Clock::now();
    std::this_thread::sleep_for(kFirstBlockPause);
    std::vector<std::uint8_t> frame;
    while (blocks->Next(frame)) {
        if (!device.WriteAll(frame.data(), frame.size(), end)) {
            run.error = ErrorText("write a block");
            return run;
        }
        ++run.blocks;
        if (!replies.Await(device, kBlockId, end, run.error)) {
            if (run.error.empty()) {
                run.error = "block " + std::to_string(run.blocks) + " was not acknowledged";
            }
            return run;
        }
    }
    if (blocks->DualMode() && !replies.Await(device, kCompletionId, end, run.error)) {
        if (run.error.empty()) {
            run.error = "no completion reply after the last block";
        }
        return run;
    }
    run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    run.completed = true;
    return run;
}
