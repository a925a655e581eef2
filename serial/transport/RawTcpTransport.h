#pragma once
// A port behind a raw TCP port of a serial device server (socket://HOST:PORT): the bytes pass
// as they are, and the line settings are fixed on the server.
//
// What it cannot do: change the line speed. SetBaudRate changes nothing (the server's setting
// stays in force) and SpeedChangeRefusal names every speed but the one the connection was opened
// with, so the engine stops a board that needs another speed before any block. Nor can it read
// on a thread of its own (the owner reads).

#include "serial/transport/TcpTransport.h"

class CRawTcpTransport final : public CTcpTransport {
public:
    CRawTcpTransport(PortAddress address, NetworkOptions options);

    std::optional<SpeedChangeFailure> SetBaudRate(std::uint32_t baudRate) override;
    std::optional<SpeedChangeFailure> SpeedChangeRefusal(std::uint32_t baudRate) const override;

private:
    bool Negotiate(std::uint32_t baudRate, char parity, int dataBits, int stopBits,
                   SerialOpenResult& result) override;
    bool LookAfterConnect(SerialOpenResult& result) override;
    void Decode(const std::uint8_t* bytes, std::size_t length,
                std::vector<std::uint8_t>& data) override;
    void Encode(const std::uint8_t* bytes, std::size_t length,
                std::vector<std::uint8_t>& wire) override;

    std::uint32_t openSpeed_ = 0;
};
