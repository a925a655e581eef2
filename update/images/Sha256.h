#pragma once
// SHA-256 (FIPS 180-4) of a byte sequence, so that a record can name the exact image that went
// into a receiver and anyone can check it against a file with sha256sum. The engine links no
// toolkit, hence this small one of its own.
//
// Pure code: any thread, no shared state.

#include <array>
#include <cstdint>
#include <span>
#include <string>

class CSha256 {
public:
    CSha256();
    void Add(std::span<const std::uint8_t> bytes);
    // The digest of everything added; the object is spent afterwards.
    std::array<std::uint8_t, 32> Finish();

private:
    void Compress(const std::uint8_t* block);

    std::array<std::uint32_t, 8> state_;
    std::array<std::uint8_t, 64> pending_{};
    std::size_t pendingLength_ = 0;
    std::uint64_t totalLength_ = 0;
};

// 64 lower-case hex digits, as sha256sum prints them.
std::string Sha256Hex(std::span<const std::uint8_t> bytes);
