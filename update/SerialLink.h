#pragma once
// The engine's view of one serial port object. The real one (CSerialPortLink) forwards to
// CSerialPort; unit tests put a recording link in its place, so every flow of the engine can be
// checked byte for byte without a device.

#include <cstdint>
#include <functional>
#include <memory>

class ISerialOwner;

class ISerialLink {
public:
    virtual ~ISerialLink() = default;  // the teardown: stops the workers, closes the device

    // 1 when the device was opened (also after a configuration failure was shown), 0 when it
    // cannot be opened.
    virtual int Open(ISerialOwner* owner, std::int32_t portNumber, std::uint32_t baudRate,
                     char parity, int dataBits, int stopBits, std::uint32_t eventMask,
                     int writeBufferSize) = 0;
    virtual int StartWorkers() = 0;
    // Copies the bytes before it returns; they reach the line whole and in call order.
    virtual void SendBytes(const std::uint8_t* bytes, int length) = 0;
    // Copies the unread received bytes (at most 2048) and a NUL after them; returns their count.
    virtual std::uint32_t TakeReceived(std::uint8_t* destination) = 0;
    virtual void SetBaudRate(std::uint32_t baudRate) = 0;
};

// Makes a fresh, unopened serial port object for each connection.
using SerialLinkFactory = std::function<std::unique_ptr<ISerialLink>()>;

// The factory of real serial ports.
SerialLinkFactory RealSerialLinkFactory();
