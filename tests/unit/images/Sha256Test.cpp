/*
 * Checks SHA-256 in two steps: Sha256Hex against known digests, then CSha256, fed piece by piece,
 * against Sha256Hex. The second step shows only that the splitting does not matter, so it relies
 * on the first for the digests being right.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "update/images/Sha256.h"

namespace {

// Returns a view, not a copy, so the string must outlive its use; a temporary argument lasts until
// the end of the calling statement.
std::span<const std::uint8_t> Bytes(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

struct Vector {
    const char* name;
    std::string message;
    const char* digest;
};

// FIPS 180-4 examples and the lengths around the padding's edges (55, 56, 64 bytes), checked
// against sha256sum.
const Vector kVectors[] = {
    {"empty", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {"abc", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    {"two blocks", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
     "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    {"55 bytes", std::string(55, 'a'),
     "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
    {"56 bytes", std::string(56, 'a'),
     "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
    {"64 bytes", std::string(64, 'a'),
     "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
    {"a million", std::string(1000000, 'a'),
     "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
};

TEST(Sha256, KnownVectors) {
    for (const Vector& v : kVectors) {
        EXPECT_EQ(Sha256Hex(Bytes(v.message)), v.digest) << v.name;
    }
}

// Bytes added in pieces of any size give the digest of the whole.
TEST(Sha256, PiecesGiveTheDigestOfTheWhole) {
    const std::string message(200, 'x');
    const std::string whole = Sha256Hex(Bytes(message));
    // The sizes run from single bytes to beyond two 64-byte blocks.
    for (std::size_t piece = 1; piece <= 130; ++piece) {
        CSha256 hash;
        for (std::size_t at = 0; at < message.size(); at += piece) {
            // substr shortens the last piece: with 130, the 200 bytes arrive as 130 and 70.
            hash.Add(Bytes(message.substr(at, piece)));
        }
        std::string hex;
        for (const std::uint8_t byte : hash.Finish()) {
            static constexpr char kDigits[] = "0123456789abcdef";
            // High half first, so 0xA5 becomes "a5".
            hex += kDigits[byte >> 4];
            hex += kDigits[byte & 0x0F];
        }
        EXPECT_EQ(hex, whole) << "pieces of " << piece;
    }
}

}  // namespace
