#include "update/images/Sha256.h"

#include <cstdlib>

void EnsureSodium() {
    // sodium_init is itself safe to call again and from several threads; it fails only when the
    // system cannot give it random bytes, and no hash or signature can be trusted then.
    static const bool ready = sodium_init() >= 0;
    if (!ready) {
        std::abort();
    }
}

CSha256::CSha256() {
    EnsureSodium();
    crypto_hash_sha256_init(&state_);
}

void CSha256::Add(std::span<const std::uint8_t> bytes) {
    crypto_hash_sha256_update(&state_, bytes.data(), bytes.size());
}

Sha256Digest CSha256::Finish() {
    Sha256Digest digest{};
    crypto_hash_sha256_final(&state_, digest.data());
    return digest;
}

std::string DigestHex(const Sha256Digest& digest) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(2 * digest.size());
    for (const std::uint8_t byte : digest) {
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0x0F];
    }
    return text;
}

Sha256Digest Sha256Of(std::span<const std::uint8_t> bytes) {
    CSha256 hash;
    hash.Add(bytes);
    return hash.Finish();
}

std::string Sha256Hex(std::span<const std::uint8_t> bytes) {
    return DigestHex(Sha256Of(bytes));
}
