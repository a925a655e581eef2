#include "serial/SerialPort.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "serial/CommFailure.h"
#include "serial/DeviceError.h"
#include "serial/LinkSettings.h"
#include "serial/PortMap.h"
#include "serial/SerialTexts.h"
#include "serial/SerialTrace.h"

namespace {

using Clock = std::chrono::steady_clock;

// The longest the reader sleeps in one pass; input and stop requests wake it at once.
constexpr std::chrono::milliseconds kReaderPassLimit{500};
// How long SendBytes first waits for the previous frame before it checks that a writer runs.
constexpr std::chrono::milliseconds kSendWaitLimit{4000};
// The link settings text is composed in a store of this many characters, NUL included.
constexpr std::size_t kLinkSettingsStore = 50;
constexpr char kLinkSettingsFormat[] = "baud=%d parity=%c data=%d stop=%d";

constexpr short kHangUpEvents = POLLHUP | POLLERR | POLLNVAL;

}  // namespace

CSerialPort::CSerialPort() = default;

CSerialPort::~CSerialPort() {
    StopWorkers();
    device.Close();
}

SerialOpenResult CSerialPort::Open(ISerialOwner* portOwner, std::int32_t comNumber,
                                   std::uint32_t baudRate, char parity, int dataBits, int stopBits,
                                   std::uint32_t /*eventMask*/, int bufferSize) {
    StopWorkers();

    writeRequestEvent = std::make_unique<CManualResetEvent>(false);
    writeDoneEvent = std::make_unique<CManualResetEvent>(true);
    pollEvent = std::make_unique<CManualResetEvent>(false);
    readerStopEvent = std::make_unique<CManualResetEvent>(false);
    writerStopEvent = std::make_unique<CManualResetEvent>(false);
    readerWaitSet = {readerStopEvent.get(), pollEvent.get()};
    writerWaitSet = {writerStopEvent.get(), writeRequestEvent.get()};

    owner = portOwner;
    writeBuffer.assign(static_cast<std::size_t>(std::max(bufferSize, 0)), 0);
    pendingLength = 0;
    pendingHead = 0;
    portNumber = comNumber;
    writeBufferSize = std::max(bufferSize, 0);

    device.Close();
    deviceLost.store(false);

    SerialOpenResult result;
    for (const auto* event : {writeRequestEvent.get(), writeDoneEvent.get(), pollEvent.get(),
                              readerStopEvent.get(), writerStopEvent.get()}) {
        if (!event->IsValid()) {
            TraceSerialNote(portNumber, "no event descriptor: " + DeviceErrorText(EMFILE));
            result.openError = EMFILE;
            return result;
        }
    }

    char linkSettings[kLinkSettingsStore] = {};
    std::snprintf(linkSettings, sizeof linkSettings, kLinkSettingsFormat,
                  static_cast<int>(baudRate), parity, dataBits, stopBits);

    const auto path = CPortMap::Process().DevicePath(portNumber);
    if (!path) {
        TraceSerialNote(portNumber, "open refused: no device for this port");
        return result;
    }
    result.device = *path;
    if (const int error = device.OpenExclusive(*path, portNumber); error != 0) {
        TraceSerialNote(portNumber, "open " + *path + " refused: " + DeviceErrorText(error));
        result.openError = error;
        return result;
    }
    TraceSerialNote(portNumber, "opened " + *path + " with " + linkSettings);
    result.opened = true;

    // The text ends at its first NUL, as the store it was composed in does.
    result.configurationFailure = ConfigureDevice(std::string_view(linkSettings));
    device.Purge();
    return result;
}

std::string CSerialPort::ConfigureDevice(std::string_view linkSettings) {
    if (const int error = device.MakeReadsNonBlocking(); error != 0) {
        return CommFailure(kCallSetCommTimeouts, error);
    }
    // Nothing waits for device events, so setting the event mask cannot fail here.

    if (const int error = device.ReadLineState(lineState); error != 0) {
        return CommFailure(kCallGetCommState, error);
    }
    lineState.fRtsControl = kRtsControlEnable;
    if (ParseLinkSettings(linkSettings, lineState) == 0) {
        // No system call failed; the settings text itself is unusable.
        return CommFailure(kCallBuildCommDcb, EINVAL);
    }
    if (const int error = device.WriteLineState(lineState); error != 0) {
        return CommFailure(kCallSetCommState, error);
    }
    return {};
}

std::string CSerialPort::CommFailure(std::string_view callName, int error) const {
    std::string text = ComposeCommFailureText(callName, DeviceErrorText(error), portNumber);
    TraceSerialNote(portNumber, text);
    return text;
}

int CSerialPort::StartWorkers(Reading reading) {
    if (!readerStopEvent || !writerStopEvent) {
        return 0;
    }
    if (readerThread.joinable() || writerThread.joinable()) {
        const bool readerAsStarted =
            readerThread.joinable() == (reading_ == Reading::ReaderThread);
        return readerAsStarted && writerThread.joinable() ? 1 : 0;
    }
    reading_ = reading;
    // Cleared here rather than by the reader, so that a stop requested right after the start
    // cannot be lost.
    readerStopRequested.store(0);
    try {
        if (reading_ == Reading::ReaderThread) {
            readerThread = std::thread(&CSerialPort::ReaderLoop, this);
        }
        writerThread = std::thread(&CSerialPort::WriterLoop, this);
    } catch (const std::system_error& error) {
        // Half a port is no port: the caller treats this as a failed connect.
        TraceSerialNote(portNumber, std::string("worker thread not started: ") + error.what());
        StopWorkers();
        return 0;
    }
    return 1;
}

void CSerialPort::StopWorkers() {
    readerStopRequested.store(1);
    if (readerThread.joinable()) {
        readerStopEvent->Set();
        readerThread.join();
    }
    if (writerThread.joinable()) {
        writerStopEvent->Set();
        writerThread.join();
    }
}

void CSerialPort::SendBytes(const std::uint8_t* bytes, int length) {
    if (!writeDoneEvent || !writeRequestEvent) {
        TraceSerialNote(portNumber, "frame refused: the port was never opened");
        return;
    }
    if (length < 0 || length > writeBufferSize || (bytes == nullptr && length > 0)) {
        TraceSerialNote(portNumber, "frame refused: " + std::to_string(length) +
                                        " bytes do not fit the write buffer of " +
                                        std::to_string(writeBufferSize));
        return;
    }
    if (LastWriteFailure()) {
        TraceSerialNote(portNumber, "frame refused: a frame before it did not go out whole");
        return;
    }
    if (!writeDoneEvent->Wait(kSendWaitLimit)) {
        if (!writerThread.joinable()) {
            TraceSerialNote(portNumber, "frame dropped: no writer runs for the frame before");
            return;
        }
        // The writer is still on the frame before. Taking the buffer now would cut or replace
        // that frame; its write time-out ends that write, so the wait ends too. (A session never
        // gets here: it sends nothing while the writer holds a frame.)
        while (!writeDoneEvent->Wait(kSendWaitLimit)) {
        }
    }
    if (LastWriteFailure()) {
        TraceSerialNote(portNumber, "frame refused: the frame before it did not go out whole");
        return;
    }
    // The writer is idle: whatever the driver takes right now needs no thread hop.
    std::size_t written = 0;
    if (length > 0 && writerThread.joinable()) {
        written = WriteNow(bytes, static_cast<std::size_t>(length));
        if (written == static_cast<std::size_t>(length)) {
            return;
        }
    }
    const std::size_t rest = static_cast<std::size_t>(length) - written;
    if (rest > 0) {
        std::memcpy(writeBuffer.data(), bytes + written, rest);
    }
    pendingLength = static_cast<std::uint32_t>(rest);
    pendingHead = static_cast<std::uint32_t>(written);
    writeDoneEvent->Reset();
    writeRequestEvent->Set();
}

std::size_t CSerialPort::WriteNow(const std::uint8_t* bytes, std::size_t length) {
    const CPosixDevice::Transfer sent = device.WriteQueued(bytes, length);
    if (sent.count > 0) {
        TraceSerialChunk(portNumber, "write", bytes, sent.count);
    }
    return sent.count;
}

void CSerialPort::RecordWriteFailure(const WriteFailure& failure) {
    TraceSerialNote(portNumber, "write stopped after " + std::to_string(failure.written) + " of " +
                                    std::to_string(failure.length) + " bytes (bound " +
                                    std::to_string(failure.bound.count()) + " ms): " +
                                    DeviceErrorText(failure.error) + "; nothing more is sent");
    std::lock_guard hold(writeFailureGuard);
    if (!writeFailure) {
        writeFailure = failure;
    }
}

std::optional<WriteFailure> CSerialPort::LastWriteFailure() const {
    std::lock_guard hold(writeFailureGuard);
    return writeFailure;
}

void CSerialPort::ClearWriteFailure() {
    std::lock_guard hold(writeFailureGuard);
    writeFailure.reset();
}

bool CSerialPort::WriteInProgress() const {
    return writeDoneEvent && !writeDoneEvent->IsSet();
}

int CSerialPort::WriteDoneDescriptor() const {
    return writeDoneEvent ? writeDoneEvent->fd() : -1;
}

bool CSerialPort::WaitUntilWritten(std::chrono::milliseconds limit) {
    return !writeDoneEvent || writeDoneEvent->Wait(limit);
}

std::uint32_t CSerialPort::TakeReceived(std::uint8_t* destination) {
    std::uint32_t count = 0;
    std::uint32_t read = ringRead.load();
    while (count < kRingSize) {
        const std::uint32_t write = ringWrite.load(std::memory_order_acquire);
        if (read == write) {
            break;
        }
        std::uint32_t chunk = write > read ? write - read : kRingSize - read;
        chunk = std::min(chunk, kRingSize - count);
        std::memcpy(destination + count, ring.data() + read, chunk);
        count += chunk;
        read = (read + chunk) % kRingSize;
        ringRead.store(read);
    }
    destination[count] = 0;
    // The reader sleeps while the ring is full; the room made here is what it waits for.
    if (count > 0 && readerWaitingForRoom.load() && pollEvent) {
        pollEvent->Set();
    }
    return count;
}

std::string CSerialPort::SetBaudRate(std::uint32_t baudRate) {
    if (const int error = device.ReadLineState(lineState); error != 0) {
        return CommFailure(kCallGetCommState, error);
    }
    lineState.BaudRate = baudRate;
    if (const int error = device.WriteLineState(lineState); error != 0) {
        return CommFailure(kCallSetCommState, error);
    }
    TraceSerialNote(portNumber, "speed " + std::to_string(baudRate));
    return {};
}

std::uint32_t CSerialPort::RingRoomToEnd() const {
    const std::uint32_t write = ringWrite.load(std::memory_order_relaxed);
    const std::uint32_t read = ringRead.load();
    // One place stays free: equal positions mean an empty ring.
    const std::uint32_t room = (read + kRingSize - write - 1) % kRingSize;
    return std::min(room, kRingSize - write);
}

void CSerialPort::ReaderLoop() {
    while (readerStopRequested.load() == 0) {
        // Reset before looking at the room, so that room made from here on still wakes us.
        pollEvent->Reset();
        readerWaitingForRoom.store(true);
        const bool haveRoom = RingRoomToEnd() > 0;
        if (haveRoom) {
            readerWaitingForRoom.store(false);
        }
        const bool watchDevice = haveRoom && device.IsOpen() && !deviceLost.load();

        pollfd entries[3] = {{readerWaitSet[0]->fd(), POLLIN, 0},
                             {readerWaitSet[1]->fd(), POLLIN, 0},
                             {device.Descriptor(), POLLIN, 0}};
        const int ready =
            poll(entries, watchDevice ? 3 : 2, static_cast<int>(kReaderPassLimit.count()));
        if (ready < 0 && errno != EINTR) {
            // poll itself failed (out of memory): pause rather than spin.
            readerStopEvent->Wait(kReaderPassLimit);
        }
        if (readerStopEvent->IsSet()) {
            break;
        }
        if (watchDevice && entries[2].revents != 0) {
            PullDeviceInput((entries[2].revents & kHangUpEvents) != 0);
        }
    }
    readerWaitingForRoom.store(false);
}

int CSerialPort::InputDescriptor() const {
    return device.IsOpen() && !deviceLost.load() ? device.Descriptor() : -1;
}

void CSerialPort::PullInput(bool hangUpSeen) {
    if (reading_ == Reading::OwnerThread && InputDescriptor() >= 0) {
        PullDeviceInput(hangUpSeen);
    }
}

void CSerialPort::DropEarlyInput() {
    std::size_t early = earlyInput.exchange(0);
    if (early == 0) {
        return;
    }
    std::size_t dropped = 0;
    std::uint8_t scratch[256];
    while (early > 0) {
        const CPosixDevice::Transfer got =
            device.ReadQueued(scratch, std::min(early, sizeof scratch));
        if (got.count == 0) {
            break;
        }
        early -= got.count;
        dropped += got.count;
    }
    TraceSerialNote(portNumber, "dropped " + std::to_string(dropped) +
                                    " bytes that came before the frame was written whole");
}

void CSerialPort::PullDeviceInput(bool hangUpSeen) {
    DropEarlyInput();
    while (readerStopRequested.load() == 0) {
        const std::uint32_t limit = RingRoomToEnd();
        if (limit == 0) {
            return;  // the rest stays queued in the driver until TakeReceived makes room
        }
        std::size_t waiting = 0;
        if (const int error = device.BytesWaiting(waiting); error != 0) {
            LoseDevice("input queue unreadable: " + DeviceErrorText(error));
            return;
        }
        if (waiting == 0 && !hangUpSeen) {
            return;
        }
        // After a hang-up the queue count says nothing; the read tells what is left.
        const std::size_t wanted = waiting == 0 ? limit : std::min<std::size_t>(waiting, limit);
        const std::uint32_t write = ringWrite.load(std::memory_order_relaxed);
        const CPosixDevice::Transfer got = device.ReadQueued(ring.data() + write, wanted);
        if (got.count > 0) {
            ringWrite.store((write + static_cast<std::uint32_t>(got.count)) % kRingSize,
                            std::memory_order_release);
            TraceSerialChunk(portNumber, "read", ring.data() + write, got.count);
            if (owner != nullptr) {
                owner->PostCommReceived(static_cast<std::uint32_t>(got.count), portNumber);
            }
            continue;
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
    deviceLost.store(true);
    TraceSerialNote(portNumber, std::string("device lost, no longer polled: ") + std::string(why));
    if (owner != nullptr) {
        owner->PostDeviceLost(portNumber);
    }
}

void CSerialPort::WriterLoop() {
    while (true) {
        pollfd entries[2] = {{writerWaitSet[0]->fd(), POLLIN, 0},
                             {writerWaitSet[1]->fd(), POLLIN, 0}};
        const int ready = poll(entries, 2, -1);
        if (ready < 0 && errno != EINTR) {
            writerStopEvent->Wait(kReaderPassLimit);
        }
        if (writerStopEvent->IsSet()) {
            break;
        }
        if (writeRequestEvent->IsSet()) {
            FlushPending();
        }
    }
}

void CSerialPort::FlushPending() {
    writeRequestEvent->Reset();
    const std::uint32_t length = pendingLength;
    const auto limit = kWriteTimeoutBase + kWriteTimeoutPerByte * length;
    // With the owner reading, input waits in the driver while the writer holds a frame: what
    // waited there before the frame's last bytes went out came before the frame was whole, so
    // it cannot be the frame's answer (a receiver's replies running ahead of what it has read).
    std::size_t inputBefore = 0;
    const bool countEarlyInput = reading_ == Reading::OwnerThread && dropEarlyInput.load();
    const CPosixDevice::Transfer sent =
        device.WriteAll(writeBuffer.data(), length, Clock::now() + limit, writerStopEvent->fd(),
                        countEarlyInput ? &inputBefore : nullptr);
    if (countEarlyInput && sent.count == length) {
        earlyInput.store(inputBefore);
    }
    if (sent.count > 0) {
        TraceSerialChunk(portNumber, "write", writeBuffer.data(), sent.count);
    }
    if (sent.count < length) {
        // The prefix in the writer's hands is part of a frame whose head may already be on the
        // line: the frame is cut whatever stopped the write.
        const std::size_t head = pendingHead;
        RecordWriteFailure({head + sent.count, head + length,
                            std::chrono::duration_cast<std::chrono::milliseconds>(limit),
                            sent.error != 0 ? sent.error : ETIMEDOUT});
    }
    std::fill(writeBuffer.begin(), writeBuffer.end(), std::uint8_t{0});
    writeDoneEvent->Set();
}
