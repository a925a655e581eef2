#pragma once
// SHA256SUMS, the manifest of a signed firmware folder, in the form sha256sum writes:
//
//   <64 hex digits><space><space or *><file name>
//
// one line per file. Only plain names of files in the folder are taken: a name with a slash
// (another folder), a backslash or line break (sha256sum writes those escaped) or the names of
// the manifest and its signature are refused, and so is a name listed twice. Its size is bounded
// by the caller before it is read.
//
// Pure code: any thread.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

inline constexpr char kManifestFileName[] = "SHA256SUMS";
inline constexpr char kManifestSignatureFileName[] = "SHA256SUMS.minisig";

struct ManifestEntry {
    std::string name;
    std::array<std::uint8_t, 32> sha256{};
};

struct Manifest {
    std::vector<ManifestEntry> entries;  // in the order listed; none when there is a fault
    std::string fault;                   // "line 3: ...": the first fault; empty when read
};

Manifest ParseManifest(std::string_view text);
