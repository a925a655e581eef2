/*
 * Runs minisign and sha256sum through the shell to make keys and sign folders. The constructor
 * writes the key pair that the later calls read. SignFolder makes the manifest and leaves its
 * signature to SignManifest.
 */
#include "MinisignTool.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace {

// The path in single quotes for the shell (test folders hold no quote of their own).
std::string Quoted(const std::filesystem::path& path) {
    const std::string text = path.string();
    if (text.find('\'') != std::string::npos) {
        throw std::runtime_error("a test path with a quote: " + text);
    }
    return "'" + text + "'";
}

void RunShell(const std::string& command) {
    // The parentheses make the redirections cover both halves of a "cd ... && sha256sum" command.
    if (std::system(("(" + command + ") </dev/null >/dev/null 2>&1").c_str()) != 0) {
        throw std::runtime_error("failed: " + command);
    }
}

}  // namespace

CMinisignKeys::CMinisignKeys(const std::filesystem::path& folder, const std::string& name)
    : publicKey_(folder / (name + ".pub")), secretKey_(folder / (name + ".key")) {
    std::filesystem::create_directories(folder);
    // minisign does not overwrite an existing key pair unless forced.
    std::filesystem::remove(publicKey_);
    std::filesystem::remove(secretKey_);
    RunShell("minisign -G -W -p " + Quoted(publicKey_) + " -s " + Quoted(secretKey_));
}

std::string CMinisignKeys::KeyId() const {
    std::ifstream in(publicKey_);
    std::string comment;
    std::getline(in, comment);
    // Without a space, npos + 1 wraps to 0 and the whole line is returned.
    return comment.substr(comment.rfind(' ') + 1);
}

void CMinisignKeys::SignFolder(const std::filesystem::path& folder,
                               const std::string& trustedComment, bool legacy) const {
    // Both must go before the shell expands `*`, or the new manifest would list the old one and
    // its signature.
    std::filesystem::remove(folder / "SHA256SUMS");
    std::filesystem::remove(folder / "SHA256SUMS.minisig");
    RunShell("cd " + Quoted(folder) + " && sha256sum -- * > SHA256SUMS");
    SignManifest(folder, trustedComment, legacy);
}

void CMinisignKeys::SignManifest(const std::filesystem::path& folder,
                                 const std::string& trustedComment, bool legacy) const {
    std::filesystem::remove(folder / "SHA256SUMS.minisig");
    RunShell("minisign -S " + std::string(legacy ? "-l " : "") + "-s " + Quoted(secretKey_) +
             " -t " + Quoted(trustedComment) + " -m " + Quoted(folder / "SHA256SUMS"));
}
