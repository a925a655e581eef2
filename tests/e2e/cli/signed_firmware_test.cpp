// velnor update with a trusted key: a folder signed with the real minisign program updates and
// names its key and release; every way a folder can fail its signature or manifest is refused
// before anything is sent. Every port is a pseudo-terminal mapped in a temporary Ports group.

#include <gtest/gtest.h>

#include "CliFixture.h"
#include "MinisignTool.h"

using namespace std::chrono_literals;

namespace {

// The text that goes into the signature's trusted comment at signing and is expected back
// unchanged on standard error and in the events' "release" field. Its spaces and parentheses show
// that the whole comment is carried, not just its first word.
constexpr char kRelease[] = "Velnor firmware 6.5.2 (bench build)";

// Gives each test two key pairs: "release" signs the good folders and is the trusted key, while
// "other" is a valid signer that the run was not told to trust. SignedFirmware() makes the good
// starting point, which a test uses as it is or damages afterwards.
class SignedFirmwareTest : public CliTest {
protected:
    void SetUp() override {
        // The base fixture goes first: both key pairs are put under its folder_.
        CliTest::SetUp();
        keys_ = std::make_unique<CMinisignKeys>(folder_ / "keys", "release");
        otherKeys_ = std::make_unique<CMinisignKeys>(folder_ / "keys", "other");
    }

    // A fresh copy of the build's firmware, signed by the release key.
    std::filesystem::path SignedFirmware() const {
        const std::filesystem::path firmware = CopyFirmware();
        // Signing comes after the copy, so the manifest and its signature land in the copy and the
        // build's own folder stays unsigned.
        keys_->SignFolder(firmware, kRelease);
        return firmware;
    }

    std::unique_ptr<CMinisignKeys> keys_;
    std::unique_ptr<CMinisignKeys> otherKeys_;
};

TEST_F(SignedFirmwareTest, AGoodSignedFolderUpdatesAndNamesItsKeyAndRelease) {
    const std::filesystem::path firmware = SignedFirmware();
    StartReceivers({{"--board", "1903"}});
    const VelnorRun run = Run({"update", "--json", "--trusted-key", keys_->PublicKey().string(),
                               "--firmware", firmware.string(), "COM1"});
    ASSERT_EQ(run.status, 0) << run.output << run.errors;
    // The key and release are told on standard error even with --json, which leaves standard
    // output to the events that ParseEvents reads below.
    EXPECT_NE(run.errors.find("signed by the trusted key " + keys_->KeyId() + ", release \"" +
                              kRelease + "\""),
              std::string::npos)
        << run.errors;
    const std::vector<JsonValue> events = EventsOf(ParseEvents(run.output), "COM1");
    // Counts the events that were checked. Without it the loop would also pass on a run that
    // printed neither event; the 2 below stands for one "identified" and one "completed".
    int named = 0;
    for (const JsonValue& event : events) {
        if (event["event"].String() == "identified" || event["event"].String() == "completed") {
            EXPECT_EQ(event["key_id"].String(), keys_->KeyId());
            EXPECT_EQ(event["release"].String(), kRelease);
            ++named;
        }
    }
    EXPECT_EQ(named, 2);
    // The receiver is stopped before its saved file is read, so the comparison is made on a
    // finished transfer.
    StopReceiver(0);
    const std::vector<std::uint8_t> image = ReadFile(firmware / "image_H.bin");
    // What the receiver saved must equal the front of image H: 615 blocks of 129 bytes, 615 * 129
    // = 79335 bytes. The image must be at least that long for the end iterator to be valid.
    EXPECT_EQ(ReadFile(SavePrefix(0) + ".bin"),
              std::vector<std::uint8_t>(image.begin(), image.begin() + 615 * 129));
}

// With a trusted key, every fault of the signature, the manifest or the files stops the run
// before a port is opened: exit status 2, the file and the check named, nothing sent.
TEST_F(SignedFirmwareTest, EveryFaultOfASignedFolderIsRefusedWithNothingSent) {
    using Spoil = std::function<void(const std::filesystem::path& firmware)>;
    // One way to spoil a good folder, with the error it must give. A message starts with exactly
    // one placeholder, <fw> or <key>, because the loop below replaces only the front of the text.
    struct Case {
        const char* name;
        Spoil spoil;          // on a folder signed by the release key
        std::string message;  // after "velnor: error: "; <fw> and <key> stand for the paths
        // False passes the key with --trusted-key; true writes it to the settings file and leaves
        // the option out, so that both sources of a key are covered.
        bool keyFromSettings = false;
    };
    // Flips the lowest bit of one byte and keeps the file's length, so a check of size alone would
    // not notice. at() throws if the file is too short, rather than leaving the folder unspoiled.
    const auto flipByte = [](const std::filesystem::path& file, std::size_t at) {
        std::vector<std::uint8_t> bytes = ReadFile(file);
        bytes.at(at) ^= 0x01;
        WriteFile(file, bytes);
    };
    const std::string otherId = otherKeys_->KeyId();
    const std::string keyId = keys_->KeyId();
    const std::filesystem::path otherKey = otherKeys_->PublicKey();
    // The first three cases leave the manifest and its signature intact, so the fault shows only
    // when the files are compared with the list. Most of the others damage or replace the
    // signature, or break its match with the manifest.
    const Case kCases[] = {
        {"a changed byte", [&](const auto& fw) { flipByte(fw / "image_E.bin", 1000); },
         "<fw>/image_E.bin: its SHA-256 differs from the one SHA256SUMS lists"},
        {"a missing file", [](const auto& fw) { std::filesystem::remove(fw / "FPGA.bin"); },
         "<fw>/FPGA.bin: listed in SHA256SUMS but missing"},
        {"an extra file", [](const auto& fw) { std::ofstream(fw / "notes.txt") << "not signed"; },
         "<fw>/notes.txt: is not listed in SHA256SUMS"},
        {"the manifest edited after signing",
         [&](const auto& fw) { flipByte(fw / "SHA256SUMS", 3); },
         "<fw>/SHA256SUMS.minisig: the signature does not verify over SHA256SUMS"},
        {"the trusted comment edited after signing",
         [](const auto& fw) {
             // A minisign file has four lines: untrusted comment, signature, trusted comment, and
             // a second signature that also covers the trusted comment. Changing index 2 alone
             // leaves the manifest's signature good, so only the second one can fail.
             std::ifstream in(fw / "SHA256SUMS.minisig");
             std::vector<std::string> lines;
             for (std::string line; std::getline(in, line);) {
                 lines.push_back(line);
             }
             lines.at(2) = "trusted comment: Velnor firmware 9.9.9";
             // Opening with trunc empties the file, so all its lines must have been read into
             // memory by now.
             std::ofstream out(fw / "SHA256SUMS.minisig", std::ios::trunc);
             for (const std::string& line : lines) {
                 out << line << "\n";
             }
         },
         "<fw>/SHA256SUMS.minisig: the trusted comment's signature does not verify"},
        {"a signature by another key",
         [&](const auto& fw) { otherKeys_->SignManifest(fw, kRelease); },
         "<fw>/SHA256SUMS.minisig: signed by key " + otherId + ", not by the trusted key " + keyId},
        {"a legacy signature", [&](const auto& fw) { keys_->SignManifest(fw, kRelease, true); },
         "<fw>/SHA256SUMS.minisig: a legacy (not prehashed) signature is refused"},
        {"a truncated signature",
         [](const auto& fw) {
             std::filesystem::resize_file(
                 fw / "SHA256SUMS.minisig",
                 std::filesystem::file_size(fw / "SHA256SUMS.minisig") / 2);
         },
         "<fw>/SHA256SUMS.minisig: is not a minisign signature"},
        {"a garbage signature",
         [](const auto& fw) {
             // Four lines with the comment prefixes in place, so the layout looks right and the
             // refusal comes from decoding the second line, "!!!!", which is not base64.
             std::ofstream(fw / "SHA256SUMS.minisig", std::ios::trunc)
                 << "untrusted comment: x\n!!!!\ntrusted comment: y\n????\n";
         },
         "<fw>/SHA256SUMS.minisig: the signature line is not the base64 of a minisign signature"},
        {"an unsigned folder",
         [](const auto& fw) {
             std::filesystem::remove(fw / "SHA256SUMS");
             std::filesystem::remove(fw / "SHA256SUMS.minisig");
         },
         "<fw>: the folder is not signed"},
        {"a trusted key that cannot be read", [](const auto&) {},
         "<key>: trusted key file is missing"},
        {"the setting's key, another signer",
         [&](const auto& fw) { otherKeys_->SignManifest(fw, kRelease); },
         "<fw>/SHA256SUMS.minisig: signed by key " + otherId + ", not by the trusted key " + keyId,
         true},
    };
    // One receiver stays up through all the cases, so its counters at the end cover every run
    // together.
    StartReceivers({{"--board", "1903"}});
    const std::string device = sims_[0]->DevicePath();
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path firmware = SignedFirmware();
        // Spoiled only after signing; a fault made earlier would be signed along with the rest and
        // pass.
        c.spoil(firmware);
        std::filesystem::path key = keys_->PublicKey();
        // This case is picked out by its name, so the text here must stay the same as in the
        // table. Its spoil step does nothing: the fault is a key path where no file was made.
        if (std::string(c.name) == "a trusted key that cannot be read") {
            key = folder_ / "keys" / "absent.pub";
        }
        std::vector<std::string> arguments = {"update", "--firmware", firmware.string(), "COM1"};
        if (c.keyFromSettings) {
            WritePorts({{1, device}}, "[Firmware]\nTrustedKey=" + key.string() + "\n");
        } else {
            WritePorts({{1, device}});
            // Inserted right after the subcommand: update --trusted-key KEY --firmware FOLDER
            // COM1.
            arguments.insert(arguments.begin() + 1, {"--trusted-key", key.string()});
        }
        const VelnorRun run = Run(arguments, kShortRunDeadline);
        EXPECT_EQ(run.status, 2) << run.errors;
        std::string message = c.message;
        // "<key>" is 5 characters and "<fw>" is 4. For example, "<fw>/FPGA.bin: listed in
        // SHA256SUMS but missing" becomes the folder's real path followed by "/FPGA.bin: listed in
        // SHA256SUMS but missing".
        const bool namesKey = message.starts_with("<key>");
        message.replace(0, namesKey ? 5 : 4, namesKey ? key.string() : firmware.string());
        EXPECT_NE(run.errors.find("velnor: error: " + message), std::string::npos) << run.errors;
        EXPECT_NE(run.errors.find("nothing was sent"), std::string::npos) << run.errors;
        EXPECT_EQ(run.output, "");
    }
    std::map<std::string, std::string> summary = StopReceiver(0);
    // Zero probes is the strictest of the three: the runs did not even ask the receiver for its
    // board.
    EXPECT_EQ(summary["probes"], "0");
    EXPECT_EQ(summary["frames"], "0");
    EXPECT_EQ(summary["garbage_bytes"], "0");
}

// A settings file that cannot be read may hold a trusted key: a folder is not taken unchecked.
TEST_F(SignedFirmwareTest, ASettingsFileThatCannotBeReadRefusesAFolderWithoutAKey) {
    StartReceivers({{"--board", "1903"}});
    const std::string device = sims_[0]->DevicePath();
    // A folder in the file's place makes reading fail whatever rights the test runs with. The file
    // has to go first, as both have the same name. Its port mapping goes with it, so the run below
    // names the device path instead of COM1.
    std::filesystem::remove(folder_ / "Dovrel.conf");
    std::filesystem::create_directory(folder_ / "Dovrel.conf");
    const std::filesystem::path firmware = CopyFirmware();
    const VelnorRun run =
        Run({"update", "--firmware", firmware.string(), device}, kShortRunDeadline);
    EXPECT_EQ(run.status, 2) << run.errors;
    EXPECT_NE(run.errors.find("velnor: error: " + (folder_ / "Dovrel.conf").string() +
                              ": is a folder, not a regular file, so whether a trusted key is "
                              "set is unknown"),
              std::string::npos)
        << run.errors;
    std::map<std::string, std::string> summary = StopReceiver(0);
    EXPECT_EQ(summary["probes"], "0");
    EXPECT_EQ(summary["frames"], "0");
}

// A TrustedKey the settings reader does not take, or takes empty, leaves it unclear whether a key
// was meant: a folder is not taken unchecked because of a typo or a damaged line.
TEST_F(SignedFirmwareTest, AnUnclearTrustedKeySettingRefusesAFolderWithoutAKey) {
    StartReceivers({{"--board", "1903"}});
    const std::string device = sims_[0]->DevicePath();
    const std::string key = keys_->PublicKey().string();
    // The groups are text for the settings file; the problem is what must follow the file's path
    // in the error.
    struct Case {
        const char* name;
        std::string groups;
        std::string problem;
    };
    // The line numbers count from the start of the groups, so they hold only while WritePorts puts
    // that text at the head of the file. In the last case the first TrustedKey is good, yet the
    // later, empty one decides.
    const Case kCases[] = {
        {"another case", "[firmware]\ntrustedkey=" + key + "\n",
         "line 2: [firmware] trustedkey=" + key + " is not read"},
        {"after a damaged first line", "damaged \\\n[Firmware]\nTrustedKey=" + key + "\n",
         "line 3: TrustedKey=" + key + " is not read: a damaged line before it"},
        {"the last of two empty", "[Firmware]\nTrustedKey=" + key + "\nTrustedKey=\n",
         "line 3: TrustedKey is empty"},
    };
    // One unsigned copy serves all the cases, as only the settings change between them.
    const std::filesystem::path firmware = CopyFirmware();
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        WritePorts({{1, device}}, c.groups);
        const VelnorRun run =
            Run({"update", "--firmware", firmware.string(), "COM1"}, kShortRunDeadline);
        EXPECT_EQ(run.status, 2) << run.errors;
        EXPECT_NE(run.errors.find("velnor: error: " + (folder_ / "Dovrel.conf").string() + ": " +
                                  c.problem),
                  std::string::npos)
            << run.errors;
        EXPECT_NE(run.errors.find("nothing was sent"), std::string::npos) << run.errors;
    }
    std::map<std::string, std::string> summary = StopReceiver(0);
    EXPECT_EQ(summary["probes"], "0");
    EXPECT_EQ(summary["frames"], "0");
}

// A trusted key with the built-in images: they are sent as without one, and no key is named.
TEST_F(SignedFirmwareTest, AKeyWithoutAFolderLeavesTheBuiltInImages) {
    StartReceivers({{"--board", "1903"}});
    const VelnorRun run =
        Run({"update", "--json", "--trusted-key", keys_->PublicKey().string(), "COM1"});
    ASSERT_EQ(run.status, 0) << run.output << run.errors;
    for (const JsonValue& event : EventsOf(ParseEvents(run.output), "COM1")) {
        if (event["event"].String() == "identified" || event["event"].String() == "completed") {
            // The key was given but checked nothing here, so the events must not suggest that the
            // built-in images were signed by it.
            EXPECT_TRUE(event["key_id"].IsNull());
            EXPECT_TRUE(event["release"].IsNull());
        }
    }
    StopReceiver(0);
    // The expected bytes come from the build's own folder, with the same 615 blocks of 129 bytes
    // as in the signed update.
    const std::vector<std::uint8_t> image = ReadFile(BuiltFirmware() / "image_H.bin");
    EXPECT_EQ(ReadFile(SavePrefix(0) + ".bin"),
              std::vector<std::uint8_t>(image.begin(), image.begin() + 615 * 129));
}

}  // namespace
