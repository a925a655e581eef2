#pragma once
// The checks of a signed firmware folder against a trusted minisign public key, before any of
// its bytes is used:
//
//  1. the key file is a minisign public key;
//  2. the folder holds SHA256SUMS and SHA256SUMS.minisig, the signature is a prehashed minisign
//     signature by the trusted key (same key id), it verifies over SHA256SUMS, and its global
//     signature verifies over the trusted comment (the release name);
//  3. SHA256SUMS lists every other file of the folder once and nothing else;
//  4. every file's SHA-256 is the one listed.
//
// The signature is checked before the manifest is parsed: a manifest is only read once it is
// known to be the signer's. Every read is bounded by size first (key, signature, manifest, each
// file) and the folder's entries are counted, so a hostile folder costs bounded time and memory.
// Each fault names its file and the check that failed; after a fault of steps 1-2 nothing else
// is looked at, steps 3-4 report every bad file.
//
// Every file is read once. The files a program takes from the folder (FolderFiles.h: the images
// and lengths.txt) are read into the CFolderFiles given and hashed there, so the bytes that
// passed are the bytes the caller then uses; any other listed file is hashed as it is read and
// never kept.
//
// Any thread; it only reads files.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "update/images/signing/Manifest.h"
#include "update/images/signing/Minisign.h"
#include "update/images/tools/FolderFiles.h"

// What the signature tells about the folder once it verified.
struct FolderSignature {
    std::string keyId;    // as minisign prints it
    std::string release;  // the trusted comment
};

struct SignedFolderCheck {
    std::vector<std::string> faults;  // "<path>: <what failed>"; empty when the folder passed
    FolderSignature signature;        // when faults is empty
    std::vector<ManifestEntry> manifest;
};

// The bounds of a signed folder's files.
inline constexpr std::uint64_t kMaxPublicKeyBytes = 4 * 1024;
inline constexpr std::uint64_t kMaxSignatureBytes = 16 * 1024;  // minisign's trusted comment: 8 KiB
inline constexpr std::uint64_t kMaxManifestBytes = 64 * 1024;
inline constexpr std::size_t kMaxFolderEntries = 256;
// The most a file may hold: what a 32-bit length word can describe, as the images are read.
inline constexpr std::uint64_t kMaxFirmwareFileBytes = 0xFFFF'FFFFu;

// The trusted key file read and parsed; the fault names the file.
Parsed<MinisignPublicKey> ReadTrustedKey(const std::filesystem::path& file);

SignedFolderCheck CheckSignedFolder(const std::filesystem::path& folder,
                                    const MinisignPublicKey& trustedKey,
                                    const std::filesystem::path& keyFile);
// The same on the folder's files read once, kept in `files` for the caller to use; `files` is then
// sealed (FolderFiles.h), so a file of the firmware's that was not there to be checked (an
// unlisted lengths.txt renamed in afterwards) is missing to whoever reads `files` next.
SignedFolderCheck CheckSignedFolder(imagetool::CFolderFiles& files,
                                    const MinisignPublicKey& trustedKey,
                                    const std::filesystem::path& keyFile);
