#pragma once
// What the two network transports share: a TCP connection to a serial device server, made
// within named bounds, read on the owner's thread, and a receive buffer. The kinds differ in
// what travels on the connection: RFC 2217 (Rfc2217Transport.h) speaks telnet and sets the far
// port; raw TCP (RawTcpTransport.h) passes the bytes as they are.
//
// Every network wait is bounded and named (NetworkBounds): the name look-up (on a helper
// thread, SystemHostResolver), the connect (TcpConnect.h), the negotiation, each speed change. Open
// holds the owner's thread for at most their sum, and each of them polls the owner's stop
// descriptor (NetworkOptions::stopDescriptor): a stop ends any of them at once, and Open then
// fails as Stopped.
// Bytes that keep arriving never stretch a wait: its deadline is looked at after every read. The
// connection has TCP_NODELAY on, so a block is never held back by Nagle's algorithm.
//
// Threads: every call on the owner's thread, which polls InputDescriptor() and calls PullInput.
//
// Failures: Open reports a refused connection, an unknown host, a wait that ran out, or a server
// that closes at once (another client holds its port) in the result's remote fields. A
// connection that drops, fails or cannot take a frame within the write time-out afterwards is a
// lost device: TakeDeviceLoss() true once, InputDescriptor() -1 from then on.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "serial/PortAddress.h"
#include "serial/transport/NetworkOptions.h"
#include "serial/transport/ReceivedData.h"
#include "serial/transport/Transport.h"

class CTcpTransport : public ITransport {
public:
    CTcpTransport(PortAddress address, NetworkOptions options);
    ~CTcpTransport() override;
    CTcpTransport(const CTcpTransport&) = delete;
    CTcpTransport& operator=(const CTcpTransport&) = delete;

    SerialOpenResult Open(std::int32_t portNumber, std::uint32_t baudRate, char parity,
                          int dataBits, int stopBits, int writeBufferSize) final;
    bool StartWorkers() final;
    int InputDescriptor() const final;
    void PullInput(bool hangUpSeen) final;
    bool TakeDeviceLoss() final { return std::exchange(lossUntold_, false); }
    void SendBytes(const std::uint8_t* bytes, int length) final;
    std::span<const std::uint8_t> Received() const final { return received_.Unread(); }
    void Consume(std::size_t count) final { received_.Consume(count); }
    bool WaitUntilWritten(std::chrono::milliseconds limit) final;

    const PortAddress& Address() const { return address_; }

    // Looks at the port without changing anything on it: connects, agrees the telnet options
    // (RFC 2217; no line setting is sent) or watches for a busy server (raw TCP), and closes.
    // The result tells free (opened), in use or absent as Open would.
    SerialOpenResult Look();

protected:
    using Clock = std::chrono::steady_clock;

    // TimedOut: nothing came that answered; NoValidAnswer: bytes came, but none answered.
    enum class Wait { Done, TimedOut, NoValidAnswer, Closed, Failed, Stopped };

    // After the connection is made: sets the far port (RFC 2217) or watches for a busy server
    // (raw TCP); fills the remote fields of `result` on failure and returns false.
    virtual bool Negotiate(std::uint32_t baudRate, char parity, int dataBits, int stopBits,
                           SerialOpenResult& result) = 0;
    // Look's step after the connection is made; false with the remote fields filled on failure.
    virtual bool LookAfterConnect(SerialOpenResult& result) = 0;
    // Waits NetworkBounds::busySettle for a server that closes at once; false (InUse) if it does.
    bool SettleWithoutClose(SerialOpenResult& result);
    // Turns bytes from the connection into data bytes for `data`; may answer the server.
    virtual void Decode(const std::uint8_t* bytes, std::size_t length,
                        std::vector<std::uint8_t>& data) = 0;
    // Turns a frame into what goes on the connection.
    virtual void Encode(const std::uint8_t* bytes, std::size_t length,
                        std::vector<std::uint8_t>& wire) = 0;

    // Reads from the connection into the receive buffer until `done()` holds, the deadline
    // passes, the connection ends or the owner stops. Data that arrives meanwhile is kept for
    // Received().
    Wait ReceiveUntil(Clock::time_point deadline, const std::function<bool()>& done);
    // ReceiveUntil during Open or Look: a connection that ends meanwhile is put in `result`'s
    // remote fields (a server that closed is in use, with what it said; a failure keeps errno's
    // text; a stop is Stopped). Done, TimedOut and NoValidAnswer are the caller's to judge.
    Wait ReceiveOrFail(Clock::time_point deadline, const std::function<bool()>& done,
                       SerialOpenResult& result);
    // Writes all of it by the deadline; false when the connection failed, the time ran out or
    // the owner stopped (errno ECANCELED).
    bool WriteAll(const std::uint8_t* bytes, std::size_t length, Clock::time_point deadline);
    // The connection is gone: no more polling, TakeDeviceLoss tells the owner once.
    void Lose(const std::string& why);

    const NetworkOptions& Options() const { return options_; }
    std::int32_t PortNumber() const { return portNumber_; }
    bool Lost() const { return lost_; }
    // The owner asked to stop: its stop descriptor is readable.
    bool StopRequested() const;

private:
    // One recv into the receive buffer: >0 bytes read, 0 end of the connection, -1 nothing
    // ready, -2 failure (errno kept).
    int ReadOnce();

    PortAddress address_;
    NetworkOptions options_;
    int socket_ = -1;
    bool lost_ = false;
    bool lossUntold_ = false;
    std::int32_t portNumber_ = 0;
    std::size_t writeBufferSize_ = 0;
    CReceivedData received_;
    std::vector<std::uint8_t> wire_;
};
