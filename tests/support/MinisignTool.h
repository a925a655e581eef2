#pragma once
// Signed firmware folders made as a release engineer makes them, with the real programs:
// `minisign -G` for a key pair (no password), `sha256sum` for the manifest, `minisign -S` for
// its signature. Throws std::runtime_error when a program fails (or is missing: scripts/test.sh
// installs minisign).

#include <filesystem>
#include <string>

class CMinisignKeys {
public:
    // A new key pair in `folder` (created if need be), as <name>.pub and <name>.key.
    CMinisignKeys(const std::filesystem::path& folder, const std::string& name);

    const std::filesystem::path& PublicKey() const { return publicKey_; }
    const std::filesystem::path& SecretKey() const { return secretKey_; }
    // The key id as minisign prints it in the public key's comment.
    std::string KeyId() const;

    // Writes SHA256SUMS of every file of `folder` (a manifest and signature there before are
    // replaced), then SHA256SUMS.minisig with this trusted comment; `legacy` signs in the old
    // form that is not prehashed (minisign -l).
    void SignFolder(const std::filesystem::path& folder, const std::string& trustedComment,
                    bool legacy = false) const;
    // Signs SHA256SUMS as it stands (after a test edited it, for instance).
    void SignManifest(const std::filesystem::path& folder, const std::string& trustedComment,
                      bool legacy = false) const;

private:
    std::filesystem::path publicKey_;
    std::filesystem::path secretKey_;
};
