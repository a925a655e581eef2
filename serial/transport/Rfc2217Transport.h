#pragma once
// A port behind a serial device server that speaks RFC 2217 (rfc2217://HOST:PORT): telnet in
// binary mode both ways, with COM-PORT-OPTION setting the far port's speed, data size, parity
// and stop bits.
//
// Open negotiates the options and sets the line, waiting for the server's answer to each
// setting within NetworkBounds::negotiation. A speed change is sent once per change and waits
// for the server's answer (NetworkBounds::speedChange), so the next frame leaves at the new
// speed. Nothing waits for what a server may never send (modem-line notices of a port without
// modem lines). Every 0xFF in the data is doubled on the way out and undoubled on the way in.
//
// What it cannot do: read on a thread of its own (the owner reads), raise RTS (the server's
// port keeps its modem lines as configured there).

#include "serial/transport/TcpTransport.h"
#include "serial/transport/TelnetCodec.h"

class CRfc2217Transport final : public CTcpTransport {
public:
    CRfc2217Transport(PortAddress address, NetworkOptions options);

    std::optional<SpeedChangeFailure> SetBaudRate(std::uint32_t baudRate) override;
    // The server answers every speed with the one it set: a failure is known, not guessed.
    bool SpeedFailureStopsTransfer() const override { return true; }
    // How many speed commands went to the far port since Open (Open's own included).
    int SpeedCommandsSent() const { return speedCommands_; }

private:
    bool Negotiate(std::uint32_t baudRate, char parity, int dataBits, int stopBits,
                   SerialOpenResult& result) override;
    bool LookAfterConnect(SerialOpenResult& result) override;
    void Decode(const std::uint8_t* bytes, std::size_t length,
                std::vector<std::uint8_t>& data) override;
    void Encode(const std::uint8_t* bytes, std::size_t length,
                std::vector<std::uint8_t>& wire) override;
    bool Send(const std::vector<std::uint8_t>& bytes, Clock::time_point deadline);
    // A speed change that failed at this port, within its bound.
    SpeedChangeFailure SpeedFailure(SpeedChangeFailure::Kind kind, std::uint32_t baudRate) const;
    // Waits for the server's answers during Open or Look; false with `result`'s remote fields
    // filled when they did not come in time, the connection ended, or the server refused the
    // port option.
    bool AwaitAnswers(Clock::time_point deadline, const std::function<bool()>& answered,
                      SerialOpenResult& result);

    CTelnetCodec codec_;
    std::vector<std::uint8_t> replies_;
    std::uint32_t baudRate_ = 0;  // the speed the server confirmed
    int speedCommands_ = 0;
};
