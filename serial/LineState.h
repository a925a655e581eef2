#pragma once

#include <termios.h>

#include <chrono>
#include <cstdint>

// The line settings of a serial device as the program thinks of them: the speed, parity, data
// bits, stop bits and RTS use, beside the full terminal settings the device reported, which
// keep everything else (hardware flow control, the parity-check flag, special characters).
struct LineState {
    std::uint32_t baudRate = 0;   // bits per second
    std::uint8_t parity = 0;      // kParityNone ... kParitySpace
    std::uint8_t dataBits = 0;    // 5..8
    std::uint8_t stopBits = 0;    // kOneStopBit, kOne5StopBits, kTwoStopBits
    std::uint8_t rtsControl = 0;  // kRtsControlDisable ... kRtsControlToggle
    termios deviceTermios{};      // the terminal settings as last read from the device
};

inline constexpr std::uint8_t kParityNone = 0;
inline constexpr std::uint8_t kParityOdd = 1;
inline constexpr std::uint8_t kParityEven = 2;
inline constexpr std::uint8_t kParityMark = 3;
inline constexpr std::uint8_t kParitySpace = 4;

inline constexpr std::uint8_t kOneStopBit = 0;
inline constexpr std::uint8_t kOne5StopBits = 1;  // only with 5 data bits, as the UART has it
inline constexpr std::uint8_t kTwoStopBits = 2;

inline constexpr std::uint8_t kRtsControlDisable = 0;  // RTS lowered
inline constexpr std::uint8_t kRtsControlEnable = 1;   // RTS raised while the port is open
inline constexpr std::uint8_t kRtsControlHandshake = 2;
inline constexpr std::uint8_t kRtsControlToggle = 3;

// Reads never wait for the line; a write may take this long plus this much per byte.
inline constexpr std::chrono::milliseconds kWriteTimeoutBase{1000};
inline constexpr std::chrono::milliseconds kWriteTimeoutPerByte{10};

// The terminal settings that put state on the line, starting from state.deviceTermios: raw
// mode (no echo, no canonical input, no character translation, no XON/XOFF, reads that never
// wait), CLOCAL and CREAD on, HUPCL off, and the data bits, parity and stop bits of state.
// Hardware flow control and everything else stay as the device had them.
//
// The speed is set when it is one of the standard speeds; otherwise customSpeed is true and the
// caller sets state.baudRate by other means. Returns 0, or EINVAL for settings the line cannot
// take (speed 0, data bits outside 5..8, an unknown parity or stop code, 1.5 stop bits with
// other than 5 data bits, 2 stop bits with 5 data bits).
int ComposeTermios(const LineState& state, termios& settings, bool& customSpeed);

// Fills parity, dataBits and stopBits of state from the terminal settings, and keeps them in
// state.deviceTermios. baudRate and rtsControl are left to the caller.
void DecodeTermios(const termios& settings, LineState& state);

// The speed of a standard B constant, or 0 for none.
std::uint32_t StandardSpeedValue(speed_t code);
