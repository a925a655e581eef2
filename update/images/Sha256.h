#pragma once
// SHA-256 of a byte sequence, so that a record can name the exact image that went into a
// receiver and anyone can check it against a file with sha256sum. The hashing is libsodium's
// (every hash and signature of the program is); this is its small face for the engine's types.
//
// Pure code: any thread, no shared state.

#include <sodium.h>

#include <array>
#include <cstdint>
#include <span>
#include <string>

using Sha256Digest = std::array<std::uint8_t, 32>;

// Makes libsodium ready (it picks its fastest code for this processor); safe to call from any
// thread, any number of times. Every user of libsodium here calls it first.
void EnsureSodium();

class CSha256 {
public:
    CSha256();
    void Add(std::span<const std::uint8_t> bytes);
    // The digest of everything added; the object is spent afterwards.
    Sha256Digest Finish();

private:
    crypto_hash_sha256_state state_{};
};

// 64 lower-case hex digits, as sha256sum prints them.
Sha256Digest Sha256Of(std::span<const std::uint8_t> bytes);
std::string Sha256Hex(std::span<const std::uint8_t> bytes);
std::string DigestHex(const Sha256Digest& digest);
