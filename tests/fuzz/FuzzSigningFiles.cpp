// Arbitrary bytes as the three files of a signed firmware folder that are read before anything is
// trusted (the key file, the signature file) or only after (the manifest): the parsers must never
// read outside the text, and what they accept must hold what the checks rely on.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

#include "update/images/signing/Manifest.h"
#include "update/images/signing/Minisign.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const Parsed<MinisignPublicKey> key = ParseMinisignPublicKey(text);
    const Parsed<MinisignSignature> signature = ParseMinisignSignature(text);
    if (key.value.has_value() != key.fault.empty() ||
        signature.value.has_value() != signature.fault.empty()) {
        std::abort();
    }
    if (signature.value) {
        if (signature.value->trustedComment.find('\n') != std::string::npos) {
            std::abort();
        }
        // Checking a signature taken from anywhere against any key only ever says no.
        const MinisignPublicKey anyKey = key.value.value_or(MinisignPublicKey{});
        if (SignatureMatches(anyKey, *signature.value, std::span<const std::uint8_t>(data, size)) ||
            TrustedCommentMatches(anyKey, *signature.value)) {
            std::abort();
        }
    }
    const Manifest manifest = ParseManifest(text);
    if (manifest.fault.empty() == manifest.entries.empty()) {
        std::abort();
    }
    for (const ManifestEntry& entry : manifest.entries) {
        if (entry.name.empty() || entry.name.find_first_of("/\\\r\n") != std::string::npos ||
            entry.name == kManifestFileName || entry.name == kManifestSignatureFileName) {
            std::abort();
        }
    }
    return 0;
}
