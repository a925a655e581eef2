/*
 * Decides whether a firmware folder is what the holder of a trusted key signed. Control runs in
 * one direction: CheckSignature proves the manifest's bytes, ParseManifest turns those same bytes
 * into entries, and CheckFiles compares the entries with the directory and with the content of
 * each file. A failure before CheckFiles ends the check with one fault, whereas CheckFiles can
 * collect several. The steps share one CFolderFiles and one SignedFolderCheck, and an empty
 * `faults` is what marks success.
 */
#include "update/images/signing/SignedFolder.h"

#include <map>
#include <string_view>

#include "update/images/signing/FileSha256.h"
#include "update/images/tools/FirmwareFile.h"
#include "update/images/tools/ImageLayout.h"

namespace {

std::string_view AsText(std::span<const std::uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Step 2: the signature over the manifest. False (with the fault) when it does not hold.
bool CheckSignature(imagetool::CFolderFiles& files, const MinisignPublicKey& key,
                    const std::filesystem::path& keyFile, SignedFolderCheck& check,
                    std::span<const std::uint8_t>& manifest) {
    const std::filesystem::path& folder = files.Folder();
    const std::filesystem::path signatureFile = folder / kManifestSignatureFileName;
    // Both files are read before either result is judged, so that a folder with neither gets the
    // message that it is not signed instead of one about a single file.
    const imagetool::FolderFile signatureRead =
        files.Read(kManifestSignatureFileName, kMaxSignatureBytes, "a minisign signature may have");
    const imagetool::FolderFile manifestRead =
        files.Read(kManifestFileName, kMaxManifestBytes, "a manifest may have");
    if (signatureRead.missing && manifestRead.missing) {
        check.faults.push_back(folder.string() +
                               ": the folder is not signed (it has no SHA256SUMS and no "
                               "SHA256SUMS.minisig) and a trusted key is set");
        return false;
    }
    if (signatureRead.fault) {
        check.faults.push_back(signatureFile.string() + ": " + *signatureRead.fault);
        return false;
    }
    if (manifestRead.fault) {
        check.faults.push_back((folder / kManifestFileName).string() + ": " + *manifestRead.fault);
        return false;
    }
    // This span is handed to the caller, so the bytes it views have to stay held by `files` until
    // the manifest is parsed. The signature is checked over this same span, with no second read
    // between check and use.
    manifest = manifestRead.bytes;
    const std::span<const std::uint8_t> signatureBytes = signatureRead.bytes;
    const Parsed<MinisignSignature> signature = ParseMinisignSignature(AsText(signatureBytes));
    const std::string where = signatureFile.string() + ": ";
    if (!signature.value) {
        check.faults.push_back(where + signature.fault);
        return false;
    }
    if (!signature.value->prehashed) {
        check.faults.push_back(where +
                               "a legacy (not prehashed) signature is refused; sign again with "
                               "minisign -S, without -l");
        return false;
    }
    // The id in the signature file is only a label and proves nothing. Comparing it first gives a
    // wrong key its own message; the proof is the verification below.
    if (signature.value->keyId != key.keyId) {
        check.faults.push_back(where + "signed by key " + KeyIdText(signature.value->keyId) +
                               ", not by the trusted key " + KeyIdText(key.keyId) + " (" +
                               keyFile.string() + ")");
        return false;
    }
    if (!SignatureMatches(key, *signature.value, manifest)) {
        check.faults.push_back(where +
                               "the signature does not verify over SHA256SUMS: the manifest was "
                               "changed after signing, or the signature is damaged");
        return false;
    }
    if (!TrustedCommentMatches(key, *signature.value)) {
        check.faults.push_back(where +
                               "the trusted comment's signature does not verify: the comment was "
                               "changed after signing, or the signature is damaged");
        return false;
    }
    check.signature = {KeyIdText(key.keyId), signature.value->trustedComment};
    return true;
}

// The SHA-256 of a listed file. A file a program takes from the folder is read into `files`,
// whose bytes are the ones then used; any other listed file is only hashed, piece by piece, as
// nothing of it is ever used.
FileSha256 ListedFileSha256(imagetool::CFolderFiles& files, const std::string& name) {
    if (!imagetool::IsFirmwareFileName(name)) {
        return Sha256OfFile(files.Folder() / name, kMaxFirmwareFileBytes);
    }
    const imagetool::FolderFile read =
        files.Read(name, kMaxFirmwareFileBytes, "a firmware file may have");
    if (read.missing) {
        return {std::nullopt, "file is missing"};
    }
    if (read.fault) {
        return {std::nullopt, *read.fault};
    }
    return {Sha256Of(read.bytes), {}};
}

// Steps 3 and 4: the folder holds exactly the files listed, each with its digest.
void CheckFiles(imagetool::CFolderFiles& files, SignedFolderCheck& check) {
    const std::filesystem::path& folder = files.Folder();
    std::map<std::string, const ManifestEntry*> listed;
    for (const ManifestEntry& entry : check.manifest) {
        // The map points into check.manifest, which must not change while the map is in use.
        // ParseManifest refuses duplicate names, so emplace drops no entry.
        listed.emplace(entry.name, &entry);
    }
    std::error_code error;
    std::filesystem::directory_iterator entries(folder, error);
    std::size_t count = 0;
    std::vector<std::string> unlisted;
    // A failure to open the folder or to step to the next entry ends the loop through `error`,
    // which is looked at after it, so a partial listing is not taken for a full one.
    for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
        // The manifest and its signature count too: with a limit of 256 they leave room for 254
        // others, and entry 257 ends the check before any listed file is hashed.
        if (++count > kMaxFolderEntries) {
            check.faults.push_back(folder.string() + ": holds more than " +
                                   std::to_string(kMaxFolderEntries) +
                                   " entries; a firmware folder holds its files only");
            return;
        }
        // Only the top level is walked, so a subfolder counts as one entry and is unlisted unless
        // the manifest names it.
        const std::string name = entries->path().filename().string();
        if (name == kManifestFileName || name == kManifestSignatureFileName) {
            continue;
        }
        if (listed.find(name) == listed.end()) {
            unlisted.push_back(entries->path().string() + ": is not listed in SHA256SUMS");
        }
    }
    if (error) {
        check.faults.push_back(folder.string() + ": cannot be listed: " + error.message());
        return;
    }
    check.faults.insert(check.faults.end(), unlisted.begin(), unlisted.end());
    for (const ManifestEntry& entry : check.manifest) {
        const std::filesystem::path file = folder / entry.name;
        const FileSha256 hashed = ListedFileSha256(files, entry.name);
        if (!hashed.digest) {
            // The comparison relies on the exact text "file is missing" that Sha256OfFile and
            // ListedFileSha256 give; the wording has to change in all three places together.
            check.faults.push_back(file.string() + ": listed in SHA256SUMS but " +
                                   (hashed.fault == "file is missing" ? "missing" : hashed.fault));
        } else if (*hashed.digest != entry.sha256) {
            check.faults.push_back(file.string() +
                                   ": its SHA-256 differs from the one SHA256SUMS lists (the "
                                   "file was changed after signing)");
        }
    }
}

}  // namespace

Parsed<MinisignPublicKey> ReadTrustedKey(const std::filesystem::path& file) {
    imagetool::FirmwareFileBytes read =
        imagetool::ReadFirmwareFile(file, kMaxPublicKeyBytes, "a minisign public key may have");
    const std::string where = file.string() + ": trusted key ";
    if (read.fault) {
        return {std::nullopt, where + *read.fault};
    }
    Parsed<MinisignPublicKey> key = ParseMinisignPublicKey(AsText(read.bytes));
    if (!key.value) {
        // The parser knows no path, so it is put in front here; `value` stays empty.
        key.fault = file.string() + ": not a minisign public key: " + key.fault;
    }
    return key;
}

SignedFolderCheck CheckSignedFolder(const std::filesystem::path& folder,
                                    const MinisignPublicKey& trustedKey,
                                    const std::filesystem::path& keyFile) {
    // This object lives only for the call, so a caller that goes on to use the checked bytes needs
    // the overload below.
    imagetool::CFolderFiles files(folder);
    return CheckSignedFolder(files, trustedKey, keyFile);
}

SignedFolderCheck CheckSignedFolder(imagetool::CFolderFiles& files,
                                    const MinisignPublicKey& trustedKey,
                                    const std::filesystem::path& keyFile) {
    SignedFolderCheck check;
    std::span<const std::uint8_t> manifestBytes;
    if (!CheckSignature(files, trustedKey, keyFile, check, manifestBytes)) {
        return check;
    }
    // check.signature is already filled by now, even if a fault follows, so a caller has to look
    // at `faults` before it uses the release name.
    Manifest manifest = ParseManifest(AsText(manifestBytes));
    if (!manifest.fault.empty()) {
        check.faults.push_back((files.Folder() / kManifestFileName).string() + ": " +
                               manifest.fault);
        return check;
    }
    check.manifest = std::move(manifest.entries);
    CheckFiles(files, check);
    // Every file the folder held when it was listed and that a program takes is read now; one
    // that turns up later is not part of what was checked.
    files.Seal();
    return check;
}
