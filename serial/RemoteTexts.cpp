/*
 * Composes finished sentences for the operator from speeds, a time bound and an address; the
 * functions keep no state and show nothing themselves.
 */
#include "serial/RemoteTexts.h"

std::string FormatSpeedNotConfirmed(std::uint32_t baudRate, long long boundMs) {
    return "the server did not confirm the speed " + std::to_string(baudRate) + " baud within " +
           std::to_string(boundMs) + " ms; check the server, then give Update again.";
}

std::string FormatSpeedRefused(std::uint32_t baudRate, std::uint32_t answer) {
    // The server's answer comes first, although it is the second parameter: baudRate 115200 with
    // answer 9600 reads "set 9600 baud when asked for 115200".
    return "the server set " + std::to_string(answer) + " baud when asked for " +
           std::to_string(baudRate) + "; check that its port supports " + std::to_string(baudRate) +
           " baud.";
}

std::string FormatRawSpeedFixed(const std::string& address, std::uint32_t baudRate) {
    const std::string speed = std::to_string(baudRate);
    return address + " cannot switch this board to " + speed +
           " baud: a raw TCP port keeps the line speed set on the server. Use rfc2217:// for "
           "this port, or a server port set to " +
           speed + " baud.";
}
