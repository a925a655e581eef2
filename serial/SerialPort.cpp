#include "serial/SerialPort.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "serial/CommFailure.h"
#include "serial/DeviceError.h"
#include "serial/LinkSettings.h"
#include "serial/SerialTexts.h"
#include "serial/SerialTrace.h"

namespace {

// How long SendBytes first waits for the previous frame before it checks that a writer runs.
constexpr std::chrono::milliseconds kSendWaitLimit{4000};
// The link settings text is composed in a store of this many characters, NUL included.
constexpr std::size_t kLinkSettingsStore = 50;
constexpr char kLinkSettingsFormat[] = "baud=%d parity=%c data=%d stop=%d";

}  // namespace

CSerialPort::CSerialPort() = default;

CSerialPort::~CSerialPort() {
    writer_.Stop();
    device_.Close();
}

SerialOpenResult CSerialPort::Open(std::int32_t comNumber, const std::string& devicePath,
                                   std::uint32_t baudRate, char parity, int dataBits, int stopBits,
                                   int bufferSize) {
    writer_.Stop();
    device_.Close();
    portNumber_ = comNumber;
    writeBufferSize_ = std::max(bufferSize, 0);
    deviceLost_ = false;
    lossUntold_ = false;
    ring_.Restart(0);

    SerialOpenResult result;
    if (!writer_.Prepare(portNumber_, static_cast<std::size_t>(writeBufferSize_))) {
        TraceSerialNote(portNumber_, "no event descriptor: " + DeviceErrorText(EMFILE));
        result.openError = EMFILE;
        return result;
    }

    char linkSettings[kLinkSettingsStore] = {};
    std::snprintf(linkSettings, sizeof linkSettings, kLinkSettingsFormat,
                  static_cast<int>(baudRate), parity, dataBits, stopBits);

    result.device = devicePath;
    if (const int error = device_.OpenExclusive(devicePath, portNumber_); error != 0) {
        TraceSerialNote(portNumber_, "open " + devicePath + " refused: " + DeviceErrorText(error));
        result.openError = error;
        return result;
    }
    TraceSerialNote(portNumber_, "opened " + devicePath + " with " + linkSettings);
    result.opened = true;

    // The text ends at its first NUL, as the store it was composed in does.
    result.configurationFailure = ConfigureDevice(std::string_view(linkSettings));
    device_.Purge();
    return result;
}

std::string CSerialPort::ConfigureDevice(std::string_view linkSettings) {
    if (const int error = device_.MakeReadsNonBlocking(); error != 0) {
        return CommFailure(kCallSetCommTimeouts, error);
    }
    if (const int error = device_.ReadLineState(lineState_); error != 0) {
        return CommFailure(kCallGetCommState, error);
    }
    lineState_.fRtsControl = kRtsControlEnable;
    if (ParseLinkSettings(linkSettings, lineState_) == 0) {
        // No system call failed; the settings text itself is unusable.
        return CommFailure(kCallBuildCommDcb, EINVAL);
    }
    if (const int error = device_.WriteLineState(lineState_); error != 0) {
        return CommFailure(kCallSetCommState, error);
    }
    return {};
}

std::string CSerialPort::CommFailure(std::string_view callName, int error) const {
    std::string text = ComposeCommFailureText(callName, DeviceErrorText(error), portNumber_);
    TraceSerialNote(portNumber_, text);
    return text;
}

int CSerialPort::StartWorkers() {
    // Half a port is no port: the caller treats 0 as a failed connect.
    return writer_.Start() ? 1 : 0;
}

void CSerialPort::SendBytes(const std::uint8_t* bytes, int length) {
    if (!writer_.Prepared()) {
        TraceSerialNote(portNumber_, "frame refused: the port was never opened");
        return;
    }
    if (length < 0 || length > writeBufferSize_ || (bytes == nullptr && length > 0)) {
        TraceSerialNote(portNumber_, "frame refused: " + std::to_string(length) +
                                         " bytes do not fit the write buffer of " +
                                         std::to_string(writeBufferSize_));
        return;
    }
    if (LastWriteFailure()) {
        TraceSerialNote(portNumber_, "frame refused: a frame before it did not go out whole");
        return;
    }
    if (!writer_.WaitIdle(kSendWaitLimit)) {
        if (!writer_.Running()) {
            TraceSerialNote(portNumber_, "frame dropped: no writer runs for the frame before");
            return;
        }
        // The writer is still on the frame before. Taking the buffer now would cut or replace
        // that frame; its write time-out ends that write, so the wait ends too. (A session never
        // gets here: it sends nothing while the writer holds a frame.)
        while (!writer_.WaitIdle(kSendWaitLimit)) {
        }
    }
    if (LastWriteFailure()) {
        TraceSerialNote(portNumber_, "frame refused: the frame before it did not go out whole");
        return;
    }
    // The writer is idle: whatever the driver takes right now needs no thread hop.
    std::size_t written = 0;
    if (length > 0 && writer_.Running()) {
        written = WriteNow(bytes, static_cast<std::size_t>(length));
        if (written == static_cast<std::size_t>(length)) {
            return;
        }
    }
    writer_.Hand(bytes + written, static_cast<std::size_t>(length) - written, written);
}

std::size_t CSerialPort::WriteNow(const std::uint8_t* bytes, std::size_t length) {
    const CPosixDevice::Transfer sent = device_.WriteQueued(bytes, length);
    if (sent.count > 0) {
        TraceSerialChunk(portNumber_, "write", bytes, sent.count);
    }
    return sent.count;
}

bool CSerialPort::WaitUntilWritten(std::chrono::milliseconds limit) {
    return !writer_.Prepared() || writer_.WaitIdle(limit);
}

std::string CSerialPort::SetBaudRate(std::uint32_t baudRate) {
    if (const int error = device_.ReadLineState(lineState_); error != 0) {
        return CommFailure(kCallGetCommState, error);
    }
    lineState_.BaudRate = baudRate;
    if (const int error = device_.WriteLineState(lineState_); error != 0) {
        return CommFailure(kCallSetCommState, error);
    }
    TraceSerialNote(portNumber_, "speed " + std::to_string(baudRate));
    return {};
}

int CSerialPort::InputDescriptor() const {
    return device_.IsOpen() && !deviceLost_ ? device_.Descriptor() : -1;
}

void CSerialPort::DropEarlyInput() {
    std::size_t early = writer_.TakeEarlyInput();
    if (early == 0) {
        return;
    }
    std::size_t dropped = 0;
    std::uint8_t scratch[256];
    while (early > 0) {
        const CPosixDevice::Transfer got =
            device_.ReadQueued(scratch, std::min(early, sizeof scratch));
        if (got.count == 0) {
            break;
        }
        early -= got.count;
        dropped += got.count;
    }
    TraceSerialNote(portNumber_, "dropped " + std::to_string(dropped) +
                                     " bytes that came before the frame was written whole");
}

void CSerialPort::PullInput(bool hangUpSeen) {
    if (InputDescriptor() < 0) {
        return;
    }
    DropEarlyInput();
    for (;;) {
        const std::span<std::uint8_t> room = ring_.Room();
        if (room.empty()) {
            return;  // the rest stays queued in the driver until Consume makes room
        }
        // One read takes what the driver holds, up to the room: the line is raw with no minimum
        // count, so a read that finds nothing returns nothing at once. Only after a hang-up does
        // an empty read mean the end; then the reads go on until they tell what is left.
        const CPosixDevice::Transfer got = device_.ReadQueued(room.data(), room.size());
        if (got.count > 0) {
            ring_.Filled(got.count);
            TraceSerialChunk(portNumber_, "read", room.data(), got.count);
            if (got.count < room.size() && !hangUpSeen) {
                return;  // the driver's queue is empty
            }
            continue;
        }
        if (!hangUpSeen &&
            (got.endOfFile || ClassifyTransferError(got.error) == TransferFault::Retry)) {
            return;  // nothing waited after all
        }
        if (got.endOfFile) {
            LoseDevice("end of file");
            return;
        }
        if (ClassifyTransferError(got.error) != TransferFault::Retry) {
            LoseDevice("read failed: " + DeviceErrorText(got.error));
            return;
        }
        if (hangUpSeen) {
            LoseDevice("hung up");
        }
        return;
    }
}

void CSerialPort::LoseDevice(std::string_view why) {
    deviceLost_ = true;
    TraceSerialNote(portNumber_, std::string("device lost, no longer polled: ") + std::string(why));
    lossUntold_ = true;
}
