#pragma once

#include <cstdint>
#include <string>

// The window that owns a serial port object: it is told when bytes have arrived and it shows the
// operator the failures of device calls made while configuring the port.
//
// The serial layer knows nothing of the window toolkit; the application's main frame implements
// this interface. The owner must outlive every CSerialPort that names it.
class ISerialOwner {
public:
    virtual ~ISerialOwner() = default;
    // Reader thread: queue a "bytes received" notification for the user-interface thread and
    // return at once; never blocks, never touches user-interface state.
    virtual void PostCommReceived(std::uint32_t byteCount, std::int32_t portNumber) = 0;
    // User-interface thread: show the modal "Application Error" box (error icon, OK) with this
    // text; returns when the operator has dismissed it.
    virtual void ShowCommFailure(const std::string& text) = 0;
};
