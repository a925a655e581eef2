/*
 * Settles which key file applies, reads the key, loads the folder with or without it, and only
 * then installs the images. Two kinds of emptiness steer it: no value from TrustedKeyFile means
 * the error is already written and the run must stop, while an empty string means go on without a
 * key. Each failure ends with a line telling the operator what to do next.
 */
#include "cli/run/FirmwareOption.h"

#include <vector>

#include "cli/output/TerminalText.h"
#include "settings/FirmwareSettings.h"
#include "update/images/signing/SignedFolder.h"

namespace {

constexpr char kNothingSent[] = "velnor: nothing was sent; fix the firmware folder and run again\n";
constexpr char kNothingSentSetting[] =
    "velnor: nothing was sent; mend the Firmware group's TrustedKey (or give --trusted-key FILE) "
    "and run again\n";
constexpr char kNothingSentKey[] =
    "velnor: nothing was sent; give the trusted key as a minisign public key file and run again\n";

// The trusted key file to use: the option, else the setting (only when a folder is to be
// checked). Empty when none; nothing (with the error on `err`) when the setting is unusable.
std::optional<std::string> TrustedKeyFile(const std::optional<std::string>& folder,
                                          const std::optional<std::string>& option,
                                          std::ostream& err) {
    // The option wins before the settings are read, so a broken settings file cannot stop a run
    // that names its key.
    if (option) {
        return *option;
    }
    if (!folder) {
        return std::string();
    }
    const FirmwareSettings settings = ReadFirmwareSettings();
    if (!settings.readError.empty()) {
        // Its TrustedKey may be set: taking the folder unchecked could send unsigned firmware.
        err << "velnor: error: " << PrintableText(settings.fileName) << ": "
            << PrintableText(settings.readError)
            << ", so whether a trusted key is set is unknown; give --trusted-key FILE or mend the "
               "settings file\n"
            << kNothingSent;
        return std::nullopt;
    }
    if (!settings.trustedKeyProblems.empty()) {
        // Whether a key was meant is unclear: a typo must not take the folder unchecked.
        for (const std::string& problem : settings.trustedKeyProblems) {
            err << "velnor: error: " << PrintableText(settings.fileName) << ": "
                << PrintableText(problem) << "\n";
        }
        err << kNothingSentSetting;
        return std::nullopt;
    }
    // A relative path would depend on the directory the command is started in. With keys/a.pub the
    // first character is k and the run is refused; /etc/a.pub passes, and an empty setting skips
    // the test and means no key.
    if (!settings.trustedKey.empty() && settings.trustedKey.front() != '/') {
        err << "velnor: error: " << PrintableText(settings.fileName)
            << ": Firmware: TrustedKey=" << PrintableText(settings.trustedKey)
            << " is not an absolute path; write the key file's full path\n"
            << kNothingSentKey;
        return std::nullopt;
    }
    return settings.trustedKey;
}

}  // namespace

bool InstallFirmwareFolder(RunImages& images, const std::optional<std::string>& folder,
                           const std::optional<std::string>& trustedKey, std::ostream& err) {
    CFirmwareFolder& firmware = images.folder;
    const std::optional<std::string> keyFile = TrustedKeyFile(folder, trustedKey, err);
    if (!keyFile) {
        return false;
    }
    std::optional<MinisignPublicKey> key;
    if (!keyFile->empty()) {
        const Parsed<MinisignPublicKey> read = ReadTrustedKey(*keyFile);
        if (!read.value) {
            err << "velnor: error: " << PrintableText(read.fault) << "\n" << kNothingSentKey;
            return false;
        }
        key = read.value;
    }
    // This return comes after the key is read, so an unreadable key given as an option fails the
    // run even without a folder.
    if (!folder) {
        return true;
    }
    std::vector<std::string> errors;
    // With a key the signed load is the only one tried: a failure there does not fall back to the
    // unsigned Load.
    const bool loaded =
        key ? firmware.LoadSigned(*folder, *key, *keyFile, errors) : firmware.Load(*folder, errors);
    if (!loaded) {
        for (const std::string& error : errors) {
            err << "velnor: error: " << PrintableText(error) << "\n";
        }
        err << kNothingSent;
        return false;
    }
    for (const std::string& note : firmware.Notes()) {
        err << "velnor: note: " << PrintableText(note) << "\n";
    }
    if (const auto& signature = firmware.Signature()) {
        err << "velnor: " << PrintableText(*folder) << ": signed by the trusted key "
            << signature->keyId << ", release \"" << PrintableText(signature->release) << "\"\n";
    }
    // Done last, after every return that fails, so a refused folder is not handed to the image
    // source.
    firmware.Install(images.source);
    return true;
}
