#pragma once
// The two files minisign writes, read as minisign reads them, and the checks of a signature
// against a trusted public key. The cryptography is libsodium's (Ed25519, BLAKE2b-512).
//
//   public key file   untrusted comment: minisign public key <KEY ID>
//                     base64 of "Ed" + 8-byte key id + 32-byte Ed25519 key
//   signature file    untrusted comment: ...
//                     base64 of the algorithm + 8-byte key id + 64-byte Ed25519 signature
//                     trusted comment: <text>
//                     base64 of the 64-byte Ed25519 signature of (signature + <text>)
//
// The algorithm "ED" signs the BLAKE2b-512 of the file (prehashed, minisign's default since
// 0.8); "Ed" signs the file itself (legacy). Only the first is accepted: the legacy form signs
// the whole file in one piece and minisign itself verifies it only when asked to.
//
// Pure code: any thread.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

using MinisignKeyId = std::array<std::uint8_t, 8>;

struct MinisignPublicKey {
    MinisignKeyId keyId{};
    std::array<std::uint8_t, 32> key{};
};

struct MinisignSignature {
    bool prehashed = false;  // "ED"; false: "Ed", the legacy form
    MinisignKeyId keyId{};
    std::array<std::uint8_t, 64> signature{};
    std::string trustedComment;  // the text after "trusted comment: "
    std::array<std::uint8_t, 64> globalSignature{};
};

// A parsed file, or what is wrong with it in words.
template <typename T>
struct Parsed {
    std::optional<T> value;
    std::string fault;
};

Parsed<MinisignPublicKey> ParseMinisignPublicKey(std::string_view text);
Parsed<MinisignSignature> ParseMinisignSignature(std::string_view text);

// The key id as minisign prints it (the id read as a little-endian number, in upper-case hex
// without leading zeros), so that it matches the comment of the public key file.
std::string KeyIdText(const MinisignKeyId& keyId);

// The Ed25519 signature over the BLAKE2b-512 of `message` (a prehashed signature only).
bool SignatureMatches(const MinisignPublicKey& key, const MinisignSignature& signature,
                      std::span<const std::uint8_t> message);
// The global signature over the signature and the trusted comment: only once it holds is the
// trusted comment the signer's.
bool TrustedCommentMatches(const MinisignPublicKey& key, const MinisignSignature& signature);
