#pragma once
// The engine's view of one serial port object. The real one (CTransportLink) forwards to the
// transport the port's address needs (serial/Transport.h: local terminal, RFC 2217, raw TCP);
// unit tests put a recording link in its place, so every flow of the engine can be
// checked byte for byte without a device.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "serial/PortMap.h"
#include "serial/transport/SerialPort.h"
#include "serial/transport/TcpTransport.h"

class ISerialLink {
public:
    virtual ~ISerialLink() = default;  // the teardown: stops the workers, closes the device

    // What opening the device found (SerialPort.h).
    virtual SerialOpenResult Open(std::int32_t portNumber, std::uint32_t baudRate, char parity,
                                  int dataBits, int stopBits, int writeBufferSize) = 0;
    // 1 when the port can be used (its writer runs), 0 when not.
    virtual int StartWorkers() = 0;
    // The owner reads on its own thread: it polls InputDescriptor() and calls PullInput, which
    // stores what came for Received().
    virtual int InputDescriptor() const { return -1; }
    virtual void PullInput(bool /*hangUpSeen*/) {}
    // True once after the port found its device gone (Transport.h).
    virtual bool TakeDeviceLoss() { return false; }
    // The unread received bytes, as far as they lie in one run (at most 2047); what follows a
    // wrap comes after Consume. Valid until the next call on the link other than Received: the
    // engine feeds the reply decoder straight from here and Consumes what it fed, and leaves
    // here what must wait while the conversation is held.
    virtual std::span<const std::uint8_t> Received() const = 0;
    // The first count bytes of Received() are used.
    virtual void Consume(std::size_t count) = 0;
    // Copies the bytes before it returns; they reach the line whole and in call order.
    virtual void SendBytes(const std::uint8_t* bytes, int length) = 0;
    // The failure text of a speed change that failed, empty when it worked.
    virtual std::string SetBaudRate(std::uint32_t baudRate) = 0;
    // Waits at most `limit` until the frames handed over are on the line; true when they are.
    virtual bool WaitUntilWritten(std::chrono::milliseconds limit) = 0;
    // Empty when the line can be switched to baudRate; otherwise why not and what to do (a raw
    // TCP port keeps the speed set on its server).
    virtual std::string SpeedChangeRefusal(std::uint32_t /*baudRate*/) const { return {}; }
    // A failed speed change leaves the far end at another speed (Transport.h).
    virtual bool SpeedFailureStopsTransfer() const { return false; }
    // A frame is still on its way (SerialPort.h); the descriptor turns readable when it is out.
    virtual bool WriteInProgress() const { return false; }
    virtual int WriteDoneDescriptor() const { return -1; }
    // The frame that did not go out whole; until cleared, no frame is sent.
    virtual std::optional<WriteFailure> LastWriteFailure() const { return std::nullopt; }
    virtual void ClearWriteFailure() {}
    // Replies that came before a frame was whole are dropped, not taken after it (SerialPort.h).
    virtual void SetDropEarlyInput(bool /*drop*/) {}
    // The descriptor that turns readable when the session stops; a network port's waits end on
    // it (Transport.h). Set before Open.
    virtual void SetStopDescriptor(int /*descriptor*/) {}
};

// Makes a fresh, unopened serial port object for each connection.
using SerialLinkFactory = std::function<std::unique_ptr<ISerialLink>()>;

// The factory of real ports: each Open picks the transport that the entry of `ports` for the
// port number needs. `network` holds the bounds and the name resolver of remote ports.
SerialLinkFactory RealSerialLinkFactory(CPortMap ports, NetworkOptions network = {});
