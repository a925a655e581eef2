/*
 * Parses the two text files of minisign and checks signatures with libsodium. Both parsers split
 * the text into lines, require an exact line count, decode base64 blobs of fixed size and copy the
 * fields out by offset. Parsing proves nothing about who signed: a caller still has to run
 * SignatureMatches for the message and TrustedCommentMatches for the comment, as each covers only
 * its own part.
 */
#include "update/images/signing/Minisign.h"

#include <sodium.h>

#include <cstring>
#include <vector>

#include "update/images/Sha256.h"

namespace {

constexpr std::string_view kUntrustedPrefix = "untrusted comment:";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";
constexpr std::size_t kAlgorithmBytes = 2;
// Each blob is the algorithm, the 8-byte key id and then the key or signature: 42 and 74 bytes,
// which are 56 and 100 base64 characters with padding.
constexpr std::size_t kKeyBlobBytes = kAlgorithmBytes + 8 + 32;
constexpr std::size_t kSignatureBlobBytes = kAlgorithmBytes + 8 + 64;

// The file's lines, each without its "\n" or "\r\n"; a last line without "\n" counts.
std::vector<std::string_view> SplitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        lines.push_back(line);
        // A closing line feed adds no line, but a blank line after it does: "a\n" gives one line
        // and "a\n\n" two, so a key file with an extra blank line at its end fails the count of
        // two.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    }
    return lines;
}

// Exactly `size` bytes of standard base64, or nothing.
std::optional<std::vector<std::uint8_t>> DecodeBase64(std::string_view text, std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    std::size_t length = 0;
    // Without an ignore list or an end pointer, libsodium fails on a stray character, on text left
    // over and on output larger than `size`; the length test then catches output that is too
    // short.
    if (sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), nullptr, &length,
                          nullptr, sodium_base64_VARIANT_ORIGINAL) != 0 ||
        length != size) {
        return std::nullopt;
    }
    return bytes;
}

}  // namespace

Parsed<MinisignPublicKey> ParseMinisignPublicKey(std::string_view text) {
    const std::vector<std::string_view> lines = SplitLines(text);
    if (lines.size() != 2 || !lines[0].starts_with(kUntrustedPrefix)) {
        return {std::nullopt,
                "a key file has two lines, \"untrusted comment: ...\" and then the key in "
                "base64"};
    }
    const auto blob = DecodeBase64(lines[1], kKeyBlobBytes);
    if (!blob) {
        return {std::nullopt, "the key line is not the base64 of a minisign public key"};
    }
    if ((*blob)[0] != 'E' || (*blob)[1] != 'd') {
        return {std::nullopt, "the key is not an Ed25519 minisign key"};
    }
    MinisignPublicKey key;
    std::memcpy(key.keyId.data(), blob->data() + kAlgorithmBytes, key.keyId.size());
    std::memcpy(key.key.data(), blob->data() + kAlgorithmBytes + 8, key.key.size());
    return {key, {}};
}

Parsed<MinisignSignature> ParseMinisignSignature(std::string_view text) {
    const std::vector<std::string_view> lines = SplitLines(text);
    if (lines.size() != 4 || !lines[0].starts_with(kUntrustedPrefix) ||
        !lines[2].starts_with(kTrustedPrefix)) {
        return {std::nullopt,
                "is not a minisign signature (four lines: untrusted comment, signature, trusted "
                "comment, global signature)"};
    }
    const auto blob = DecodeBase64(lines[1], kSignatureBlobBytes);
    if (!blob) {
        return {std::nullopt, "the signature line is not the base64 of a minisign signature"};
    }
    MinisignSignature signature;
    // The legacy form is parsed too, with `prehashed` left false, so that a caller can refuse it
    // with its own message.
    if ((*blob)[0] == 'E' && (*blob)[1] == 'D') {
        signature.prehashed = true;
    } else if (!((*blob)[0] == 'E' && (*blob)[1] == 'd')) {
        return {std::nullopt, "the signature's algorithm is neither Ed25519 form of minisign"};
    }
    std::memcpy(signature.keyId.data(), blob->data() + kAlgorithmBytes, signature.keyId.size());
    std::memcpy(signature.signature.data(), blob->data() + kAlgorithmBytes + 8,
                signature.signature.size());
    // Kept exactly as it stands after the prefix, because the global signature is computed over
    // these bytes.
    signature.trustedComment = std::string(lines[2].substr(kTrustedPrefix.size()));
    const auto global = DecodeBase64(lines[3], signature.globalSignature.size());
    if (!global) {
        return {std::nullopt, "the last line is not the base64 of a global signature"};
    }
    std::memcpy(signature.globalSignature.data(), global->data(), global->size());
    return {signature, {}};
}

std::string KeyIdText(const MinisignKeyId& keyId) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    // The last byte goes first: an id of bytes 01 02 and six zeros gives "0000000000000201",
    // returned as "201".
    for (std::size_t i = keyId.size(); i > 0; --i) {
        text += kDigits[keyId[i - 1] >> 4];
        text += kDigits[keyId[i - 1] & 0x0F];
    }
    // minisign writes the number without leading zeros.
    const std::size_t first = text.find_first_not_of('0');
    return first == std::string::npos ? "0" : text.substr(first);
}

bool SignatureMatches(const MinisignPublicKey& key, const MinisignSignature& signature,
                      std::span<const std::uint8_t> message) {
    if (!signature.prehashed) {
        return false;
    }
    EnsureSodium();
    std::array<std::uint8_t, crypto_generichash_BYTES_MAX> digest{};
    // No key is passed, so this is the plain 64-byte hash; the signature is checked over those 64
    // bytes, not over the message itself.
    crypto_generichash(digest.data(), digest.size(), message.data(), message.size(), nullptr, 0);
    return crypto_sign_verify_detached(signature.signature.data(), digest.data(), digest.size(),
                                       key.key.data()) == 0;
}

bool TrustedCommentMatches(const MinisignPublicKey& key, const MinisignSignature& signature) {
    EnsureSodium();
    // The order matters: the 64 signature bytes come first, then the comment, which ties the
    // comment to this one signature. An empty comment still leaves 64 bytes to verify.
    std::vector<std::uint8_t> signed_(signature.signature.begin(), signature.signature.end());
    signed_.insert(signed_.end(), signature.trustedComment.begin(), signature.trustedComment.end());
    return crypto_sign_verify_detached(signature.globalSignature.data(), signed_.data(),
                                       signed_.size(), key.key.data()) == 0;
}
