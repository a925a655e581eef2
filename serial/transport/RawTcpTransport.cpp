#include "serial/transport/RawTcpTransport.h"

CRawTcpTransport::CRawTcpTransport(PortAddress address, NetworkOptions options)
    : CTcpTransport(std::move(address), std::move(options)) {}

bool CRawTcpTransport::Negotiate(std::uint32_t baudRate, char /*parity*/, int /*dataBits*/,
                                 int /*stopBits*/, SerialOpenResult& result) {
    openSpeed_ = baudRate;
    // A server whose port another client holds accepts, may say so, and closes at once.
    return SettleWithoutClose(result);
}

bool CRawTcpTransport::LookAfterConnect(SerialOpenResult& result) {
    return SettleWithoutClose(result);
}

void CRawTcpTransport::Decode(const std::uint8_t* bytes, std::size_t length,
                              std::vector<std::uint8_t>& data) {
    data.insert(data.end(), bytes, bytes + length);
}

void CRawTcpTransport::Encode(const std::uint8_t* bytes, std::size_t length,
                              std::vector<std::uint8_t>& wire) {
    wire.insert(wire.end(), bytes, bytes + length);
}

std::optional<SpeedChangeFailure> CRawTcpTransport::SetBaudRate(std::uint32_t /*baudRate*/) {
    // The engine asks SpeedChangeRefusal before a switch; the probe speed is the server's own.
    return std::nullopt;
}

std::optional<SpeedChangeFailure> CRawTcpTransport::SpeedChangeRefusal(
    std::uint32_t baudRate) const {
    if (baudRate == openSpeed_) {
        return std::nullopt;
    }
    SpeedChangeFailure refusal;
    refusal.kind = SpeedChangeFailure::Kind::FixedOnServer;
    refusal.address = Address().Text();
    refusal.baudRate = baudRate;
    return refusal;
}
