#pragma once
// The one interface behind which a port's bytes travel: the local terminal (CSerialPort, with
// its locking, low latency and port report), RFC 2217 and raw TCP. The session and the engine
// drive a transport without knowing which kind it is.
//
// Threads: every call belongs to the owner's thread (an update session's), which polls
// InputDescriptor(), calls PullInput, and takes the bytes from Received(). A transport never calls
// its owner: the owner looks at what it holds (Received, TakeDeviceLoss) after each call that
// may have received (PullInput; for a network transport Open, SetBaudRate and SendBytes too).
//
// Failures: Open says what failed in its result (OpenResult.h); a connection that drops is a
// lost device, told once by TakeDeviceLoss, exactly as a pulled USB adapter.

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "serial/LinkFailure.h"
#include "serial/OpenResult.h"
#include "serial/transport/QueuedWrites.h"

class ITransport {
public:
    virtual ~ITransport() = default;  // stops what runs and closes the device or connection

    // Opens the port and sets the line: speed, parity letter (N O E M S), data bits, stop bits.
    // writeBufferSize is the largest frame SendBytes takes.
    virtual SerialOpenResult Open(std::int32_t portNumber, std::uint32_t baudRate, char parity,
                                  int dataBits, int stopBits, int writeBufferSize) = 0;
    // True when the port can be used, false when not (the local terminal's writer did not
    // start).
    virtual bool StartWorkers() = 0;
    // The descriptor to poll for input, -1 while nothing can be read (closed or lost).
    virtual int InputDescriptor() const = 0;
    // Takes what the descriptor has ready into the receive buffer.
    virtual void PullInput(bool hangUpSeen) = 0;
    // True once after the device hung up, failed or reached end of file (whichever call found
    // it): nothing more will be received and the port is no longer polled.
    virtual bool TakeDeviceLoss() = 0;
    // The unread received bytes (at most 2047), as far as they lie in one run; what follows a
    // wrap comes after Consume. Valid until the next call that receives (PullInput, SetBaudRate)
    // or Consume: the owner feeds them to the reply decoder straight from here.
    virtual std::span<const std::uint8_t> Received() const = 0;
    // The first count bytes of Received() are used.
    virtual void Consume(std::size_t count) = 0;
    // Sends one frame whole, in call order.
    virtual void SendBytes(const std::uint8_t* bytes, int length) = 0;
    // Changes the line speed; none on success, else what failed (FailureTexts.h words it).
    virtual std::optional<SpeedChangeFailure> SetBaudRate(std::uint32_t baudRate) = 0;
    // Waits at most `limit` until the frames handed over are on their way; true when they are.
    virtual bool WaitUntilWritten(std::chrono::milliseconds limit) = 0;
    // None when the line can be switched to baudRate; otherwise why it cannot (raw TCP: the
    // speed is fixed on the server).
    virtual std::optional<SpeedChangeFailure> SpeedChangeRefusal(std::uint32_t /*baudRate*/) const {
        return std::nullopt;
    }
    // True when a failed SetBaudRate means the far end runs at another speed than asked (RFC
    // 2217: the server did not confirm it), so nothing may be sent that needs the new speed.
    virtual bool SpeedFailureStopsTransfer() const { return false; }

    // The local terminal's writer thread, the one transport that has one; nullptr for the
    // others, which write each frame whole before SendBytes returns or lose the connection, so
    // nothing of theirs is ever left half written.
    virtual IQueuedWrites* QueuedWrites() { return nullptr; }
    const IQueuedWrites* QueuedWrites() const {
        return const_cast<ITransport*>(this)->QueuedWrites();
    }
};
