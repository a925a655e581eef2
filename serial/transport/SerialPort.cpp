#include "serial/transport/SerialPort.h"

#include <algorithm>
#include <cerrno>

#include "serial/DeviceError.h"
#include "serial/FailureTexts.h"
#include "serial/SerialTrace.h"
#include "serial/transport/LinkSettings.h"

namespace {

// How long SendBytes first waits for the previous frame before it checks that a writer runs.
constexpr std::chrono::milliseconds kSendWaitLimit{4000};
// How a trace names the line settings an Open asked for.
std::string LinkSettingsTrace(std::uint32_t baudRate, char parity, int dataBits, int stopBits) {
    const std::string letter = parity == '\0' ? std::string() : std::string(1, parity);
    return "baud=" + std::to_string(baudRate) + " parity=" + letter +
           " data=" + std::to_string(dataBits) + " stop=" + std::to_string(stopBits);
}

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

    result.device = devicePath;
    if (const int error = device_.OpenExclusive(devicePath, portNumber_); error != 0) {
        TraceSerialNote(portNumber_, "open " + devicePath + " refused: " + DeviceErrorText(error));
        result.openError = error;
        return result;
    }
    TraceSerialNote(portNumber_, "opened " + devicePath + " with " +
                                     LinkSettingsTrace(baudRate, parity, dataBits, stopBits));
    result.opened = true;

    result.configurationFault = ConfigureDevice(baudRate, parity, dataBits, stopBits);
    device_.Purge();
    return result;
}

std::optional<DeviceStepFailure> CSerialPort::ConfigureDevice(std::uint32_t baudRate, char parity,
                                                              int dataBits, int stopBits) {
    if (const int error = device_.MakeReadsNonBlocking(); error != 0) {
        return StepFailed(DeviceStep::MakeReadsNonBlocking, error);
    }
    if (const int error = device_.ReadLineState(lineState_); error != 0) {
        return StepFailed(DeviceStep::ReadLineState, error);
    }
    lineState_.rtsControl = kRtsControlEnable;
    if (!TakeLinkSettings(baudRate, parity, dataBits, stopBits, lineState_)) {
        // No system call failed; the settings themselves name no line.
        return StepFailed(DeviceStep::TakeLinkSettings, EINVAL);
    }
    if (const int error = device_.WriteLineState(lineState_); error != 0) {
        return StepFailed(DeviceStep::WriteLineState, error);
    }
    return std::nullopt;
}

DeviceStepFailure CSerialPort::StepFailed(DeviceStep step, int error) const {
    const DeviceStepFailure failure{step, error, portNumber_};
    TraceSerialNote(portNumber_, DescribeDeviceStepFailure(failure));
    return failure;
}

bool CSerialPort::StartWorkers() {
    // Half a port is no port: the caller treats false as a failed connect.
    return writer_.Start();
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

std::optional<DeviceStepFailure> CSerialPort::SetBaudRate(std::uint32_t baudRate) {
    if (const int error = device_.ReadLineState(lineState_); error != 0) {
        return StepFailed(DeviceStep::ReadLineState, error);
    }
    lineState_.baudRate = baudRate;
    if (const int error = device_.WriteLineState(lineState_); error != 0) {
        return StepFailed(DeviceStep::WriteLineState, error);
    }
    TraceSerialNote(portNumber_, "speed " + std::to_string(baudRate));
    return std::nullopt;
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
