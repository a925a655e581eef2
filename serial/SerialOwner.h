#pragma once

#include <cstdint>

// Whoever owns a serial port object (an update session, a test): it is told, on the reader
// thread, when bytes have arrived and when the device has gone away.
//
// Both calls come from the reader thread: queue the news for the owner's own thread and return
// at once; never block, never touch the owner's state directly. The owner must outlive every
// CSerialPort that names it.
class ISerialOwner {
public:
    virtual ~ISerialOwner() = default;
    // byteCount bytes were stored in the receive ring of the port numbered portNumber.
    virtual void PostCommReceived(std::uint32_t byteCount, std::int32_t portNumber) = 0;
    // The device hung up, failed or reached end of file: nothing more will be received and the
    // port is no longer polled. Sent once per connection.
    virtual void PostDeviceLost(std::int32_t portNumber) = 0;
};
