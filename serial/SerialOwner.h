#pragma once

#include <cstdint>

// Whoever owns a serial port object (an update session, a test): it is told when bytes have
// arrived and when the device has gone away.
//
// Both calls come from the port's PullInput (and, for a network transport, from Open or a speed
// change), on the owner's own thread, in the middle of the port's work: note the news and
// return at once; never block, never call back into the port. The owner must outlive every
// port that names it.
class ISerialOwner {
public:
    virtual ~ISerialOwner() = default;
    // byteCount bytes were stored in the receive ring of the port numbered portNumber.
    virtual void PostCommReceived(std::uint32_t byteCount, std::int32_t portNumber) = 0;
    // The device hung up, failed or reached end of file: nothing more will be received and the
    // port is no longer polled. Sent once per connection.
    virtual void PostDeviceLost(std::int32_t portNumber) = 0;
};
