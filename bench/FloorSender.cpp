#include "FloorSender.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <optional>
#include <thread>

#include "EngineBlockFrames.h"
#include "protocol/CommandFrame.h"
#include "protocol/ReplyDecoder.h"
#include "update/engine/BoardCatalogue.h"  // the board code as the engine reads it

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
// A read gives up after this many tenths of a second without a byte, so deadlines hold.
constexpr cc_t kReadSliceTenths = 1;

std::string ErrorText(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
}

// The device, open, raw and blocking; closed when it goes. A read waits in the driver for the
// first byte (at most kReadSlice, so that deadlines hold); a write returns once the driver has
// taken the bytes.
class CDevice {
public:
    explicit CDevice(const std::string& path)
        : fd_(::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC)) {}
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
        settings.c_cc[VMIN] = 0;
        settings.c_cc[VTIME] = kReadSliceTenths;
        cfsetispeed(&settings, speed);
        cfsetospeed(&settings, speed);
        return tcsetattr(fd_, TCSANOW, &settings) == 0;
    }

    bool WriteAll(const std::uint8_t* bytes, std::size_t length) {
        while (length > 0) {
            const ssize_t written = ::write(fd_, bytes, length);
            if (written < 0 && errno == EINTR) {
                continue;
            }
            if (written <= 0) {
                return false;
            }
            bytes += written;
            length -= static_cast<std::size_t>(written);
        }
        return true;
    }

    // Reads what is there, waiting for it until `until`; 0 when nothing came, -1 on error.
    ssize_t ReadSome(std::uint8_t* buffer, std::size_t size, Clock::time_point until) {
        for (;;) {
            const ssize_t got = ::read(fd_, buffer, size);
            if (got > 0) {
                return got;
            }
            if (got < 0 && errno != EINTR) {
                return -1;
            }
            if (Clock::now() >= until) {
                return 0;
            }
        }
    }

private:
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
        if (!device.WriteAll(probe.bytes.data(), probe.length)) {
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
    NormaliseBoardCode(code);
    run.boardCode = code;
    const EngineTransfer transfer = EngineBlockFrames(*boardReply);
    if (!transfer.error.empty()) {
        run.error = transfer.error;
        return run;
    }
    if (transfer.baudRate == 115200 && !device.SetRaw(B115200)) {
        run.error = ErrorText("switch to 115200 baud");
        return run;
    }

    const Clock::time_point start = Clock::now();
    std::this_thread::sleep_for(kFirstBlockPause);
    for (const std::vector<std::uint8_t>& frame : transfer.blocks) {
        if (!device.WriteAll(frame.data(), frame.size())) {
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
    if (transfer.dualMode && !replies.Await(device, kCompletionId, end, run.error)) {
        if (run.error.empty()) {
            run.error = "no completion reply after the last block";
        }
        return run;
    }
    run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    run.completed = true;
    return run;
}
