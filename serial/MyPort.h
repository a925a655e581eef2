#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "serial/SerialOwner.h"

// The part of a serial port object that the worker threads share with the owner's
// thread: the reader's stop flag, the owner that hears of received bytes, and the receive ring.
//
// The ring has one producer (the reader thread, which writes ring and ringWrite) and one
// consumer (TakeReceived on the owner's thread, which writes ringRead). The unread bytes
// run from ringRead up to, not including, ringWrite, wrapping at the end; equal positions mean
// empty, so at most kRingSize - 1 bytes are unread at once. The producer never overwrites an
// unread byte. Positions are stored only after the bytes they cover.
class CMyPort {
public:
    static constexpr std::uint32_t kRingSize = 2048;

    CMyPort() = default;
    virtual ~CMyPort() = default;
    CMyPort(const CMyPort&) = delete;
    CMyPort& operator=(const CMyPort&) = delete;

protected:
    friend class CSerialPortTestPeer;

    std::atomic<std::int32_t> readerStopRequested{0};  // 1: the reader leaves its loop
    ISerialOwner* owner = nullptr;                     // not owned
    std::atomic<std::uint32_t> ringWrite{0};           // next position the reader fills
    std::atomic<std::uint32_t> ringRead{0};            // next position TakeReceived hands out
    std::array<std::uint8_t, kRingSize> ring{};
};
