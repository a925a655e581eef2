/*
 * Runs one TCP socket as a serial port, with subclasses supplying the negotiation and the
 * translation between wire and data bytes. Open connects, then lets Negotiate judge the server;
 * from then on PullInput drains the socket through ReadOnce and Decode into received_, while
 * SendBytes goes through Encode and WriteAll. ReadOnce is shared by the bounded waits of Open and
 * by polling, so its return codes steer both. Failures after opening end in Lose, which sets lost_
 * but leaves the socket open until the next Open or the destructor.
 */
#include "serial/transport/TcpTransport.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "serial/LineState.h"
#include "serial/SerialTrace.h"
#include "serial/transport/StoppableWait.h"
#include "serial/transport/TcpConnect.h"

CTcpTransport::CTcpTransport(PortAddress address, NetworkOptions options)
    : address_(std::move(address)), options_(std::move(options)) {
    if (!options_.resolver) {
        options_.resolver = SystemHostResolver();
    }
}

CTcpTransport::~CTcpTransport() {
    if (socket_ >= 0) {
        ::close(socket_);
    }
}

SerialOpenResult CTcpTransport::Open(std::int32_t portNumber, std::uint32_t baudRate, char parity,
                                     int dataBits, int stopBits, int writeBufferSize) {
    // A second Open drops the earlier connection first, and the flags below are reset before
    // Negotiate runs, because ReadOnce refuses to read while lost_ is set.
    if (socket_ >= 0) {
        ::close(socket_);
        socket_ = -1;
    }
    portNumber_ = portNumber;
    // A negative size becomes 0, so SendBytes refuses every frame; cast directly, -1 would turn
    // into a huge limit.
    writeBufferSize_ = static_cast<std::size_t>(std::max(writeBufferSize, 0));
    lost_ = false;
    lossUntold_ = false;
    // Cleared before connecting and not after Negotiate, so data that arrives during the
    // negotiation stays for Received().
    received_.Clear();
    SerialOpenResult result;
    result.device = address_.Text();
    socket_ = ConnectToServer(address_, options_, result);
    if (socket_ < 0) {
        return result;
    }
    if (!Negotiate(baudRate, parity, dataBits, stopBits, result)) {
        TraceSerialNote(portNumber_, result.device + ": " + result.remoteDetail);
        ::close(socket_);
        socket_ = -1;
        return result;
    }
    result.opened = true;
    return result;
}

SerialOpenResult CTcpTransport::Look() {
    SerialOpenResult result;
    result.device = address_.Text();
    socket_ = ConnectToServer(address_, options_, result);
    if (socket_ >= 0) {
        result.opened = LookAfterConnect(result);
        ::close(socket_);
        socket_ = -1;
    }
    // Cleared only now, since ReceiveOrFail may have needed the text for the result; what a mere
    // look received must not pass for port data.
    received_.Clear();
    return result;
}

bool CTcpTransport::SettleWithoutClose(SerialOpenResult& result) {
    const Clock::time_point deadline = Clock::now() + options_.bounds.busySettle;
    // The condition never holds, so the wait runs its full time unless the connection ends or the
    // owner stops. Running out of time is therefore the good outcome here.
    const Wait wait = ReceiveOrFail(
        deadline, [] { return false; }, result);
    // Data that comes meanwhile is the receiver's, not an answer anybody waits for.
    return wait == Wait::Done || wait == Wait::TimedOut || wait == Wait::NoValidAnswer;
}

CTcpTransport::Wait CTcpTransport::ReceiveOrFail(Clock::time_point deadline,
                                                 const std::function<bool()>& done,
                                                 SerialOpenResult& result) {
    const Wait wait = ReceiveUntil(deadline, done);
    if (wait == Wait::Closed) {
        result.remoteFault = RemoteFault::InUse;
        result.remoteDetail = received_.PrintableText();
    } else if (wait == Wait::Failed) {
        result.remoteFault = RemoteFault::Failed;
        // Taken from the failed call inside ReceiveUntil, so no call that may change errno belongs
        // between the two.
        result.remoteDetail = std::strerror(errno);
    } else if (wait == Wait::Stopped) {
        result.remoteFault = RemoteFault::Stopped;
    }
    return wait;
}

bool CTcpTransport::StartWorkers() {
    return socket_ >= 0;
}

int CTcpTransport::InputDescriptor() const {
    // A connection the peer has closed stays readable, so polling it further would wake the owner
    // without end.
    return lost_ ? -1 : socket_;
}

int CTcpTransport::ReadOnce() {
    if (socket_ < 0 || lost_) {
        return -2;
    }
    const std::size_t room = received_.MakeRoom();
    // Must come before recv: asked for 0 bytes, it returns 0, which would be taken for the
    // server's close.
    if (room == 0) {
        return -1;
    }
    std::uint8_t chunk[CReceivedData::kRoom];
    ssize_t got = 0;
    do {
        got = ::recv(socket_, chunk, room, MSG_DONTWAIT);
    } while (got < 0 && errno == EINTR);
    // A reset is the server's end as much as an orderly close.
    if (got == 0 || (got < 0 && (errno == ECONNRESET || errno == EPIPE))) {
        return 0;
    }
    if (got < 0) {
        return errno == EAGAIN || errno == EWOULDBLOCK ? -1 : -2;
    }
    std::vector<std::uint8_t>& data = received_.Tail();
    const std::size_t before = data.size();
    Decode(chunk, static_cast<std::size_t>(got), data);
    if (data.size() > before) {
        TraceSerialChunk(portNumber_, "read", data.data() + before, data.size() - before);
    }
    // Counts bytes from the wire, not data bytes: three bytes of telnet negotiation return 3
    // although received_ may not have grown. Callers thus know to read again.
    return static_cast<int>(got);
}

bool CTcpTransport::StopRequested() const {
    // With no socket and no time to wait, only the stop descriptor is looked at, and the call
    // returns at once.
    return WaitOrStop(-1, 0, std::chrono::milliseconds(0), options_.stopDescriptor) ==
           WaitOutcome::Stopped;
}

CTcpTransport::Wait CTcpTransport::ReceiveUntil(Clock::time_point deadline,
                                                const std::function<bool()>& done) {
    bool heard = false;
    for (;;) {
        // Asked before the first read as well, so an answer that is already there ends the wait
        // without touching the socket.
        if (done()) {
            return Wait::Done;
        }
        const int read = ReadOnce();
        if (read == 0) {
            return Wait::Closed;
        }
        if (read == -2) {
            return Wait::Failed;
        }
        heard = heard || read > 0;
        // A server that keeps sending must not hold the wait past its bound: the deadline is
        // looked at after every read, not only when nothing came.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            if (done()) {
                return Wait::Done;
            }
            return heard ? Wait::NoValidAnswer : Wait::TimedOut;
        }
        if (read > 0) {
            // While data keeps flowing the loop never reaches WaitOrStop below, so the stop has to
            // be looked at here.
            if (StopRequested()) {
                return Wait::Stopped;
            }
            continue;
        }
        switch (WaitOrStop(socket_, POLLIN, left, options_.stopDescriptor)) {
            case WaitOutcome::Failed:
                return Wait::Failed;
            case WaitOutcome::Stopped:
                return Wait::Stopped;
            case WaitOutcome::Ready:
            // Neither outcome decides anything: the next round reads once more and then checks the
            // deadline itself.
            case WaitOutcome::TimedOut:
                break;
        }
    }
}

void CTcpTransport::PullInput(bool hangUpSeen) {
    for (;;) {
        const int read = ReadOnce();
        if (read > 0) {
            continue;
        }
        if (read == 0) {
            Lose("the server closed the connection");
        } else if (read == -2) {
            Lose(std::string("the connection failed: ") + std::strerror(errno));
        } else if (hangUpSeen) {
            Lose("the connection hung up");
        }
        break;
    }
}

void CTcpTransport::Lose(const std::string& why) {
    // Only the first reason is traced and told. Without this check a later failure would set
    // lossUntold_ again after TakeDeviceLoss had cleared it.
    if (lost_) {
        return;
    }
    lost_ = true;
    TraceSerialNote(portNumber_, address_.Text() + ": " + why);
    lossUntold_ = true;
}

bool CTcpTransport::WriteAll(const std::uint8_t* bytes, std::size_t length,
                             Clock::time_point deadline) {
    std::size_t sent = 0;
    while (sent < length) {
        const ssize_t wrote =
            ::send(socket_, bytes + sent, length - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (wrote > 0) {
            sent += static_cast<std::size_t>(wrote);
            continue;
        }
        if (wrote < 0 && errno == EINTR) {
            continue;
        }
        if (wrote < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            return false;
        }
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            // Set by hand, as is ECANCELED below, because SendBytes words the loss from errno.
            errno = ETIMEDOUT;
            return false;
        }
        const WaitOutcome ready = WaitOrStop(socket_, POLLOUT, left, options_.stopDescriptor);
        if (ready == WaitOutcome::Stopped) {
            errno = ECANCELED;
            return false;
        }
        if (ready == WaitOutcome::Failed) {
            return false;
        }
    }
    return true;
}

void CTcpTransport::SendBytes(const std::uint8_t* bytes, int length) {
    if (socket_ < 0 || lost_ || bytes == nullptr || length <= 0) {
        TraceSerialNote(portNumber_, "frame refused: the connection is not open");
        return;
    }
    // Measured on the frame before encoding; the wire form may be longer, and the deadline below
    // is reckoned from that longer size.
    if (static_cast<std::size_t>(length) > writeBufferSize_) {
        TraceSerialNote(portNumber_, "frame refused: longer than the write buffer");
        return;
    }
    wire_.clear();
    Encode(bytes, static_cast<std::size_t>(length), wire_);
    const Clock::time_point deadline =
        Clock::now() + kWriteTimeoutBase + kWriteTimeoutPerByte * static_cast<int>(wire_.size());
    TraceSerialChunk(portNumber_, "write", bytes, static_cast<std::size_t>(length));
    if (!WriteAll(wire_.data(), wire_.size(), deadline)) {
        // Part of the frame may already be on its way, and a later frame would be joined to that
        // fragment, so the connection is given up.
        Lose(std::string("a frame could not be sent: ") + std::strerror(errno));
    }
}

bool CTcpTransport::WaitUntilWritten(std::chrono::milliseconds /*limit*/) {
    // SendBytes hands every frame whole to the connection before it returns.
    return true;
}
