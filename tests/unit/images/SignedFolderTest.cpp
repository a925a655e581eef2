// The checks of a signed firmware folder: the manifest's form, the key and signature files as
// minisign writes them, and the bounds that keep a hostile folder cheap. Folders are signed with
// the real minisign program; the refusals of a whole update are in the velnor end-to-end tests.

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "MinisignTool.h"
#include "TempFolder.h"
#include "update/images/signing/Manifest.h"
#include "update/images/signing/SignedFolder.h"

namespace {

// Well-formed but the digest of no particular file: the parser gets text alone and opens nothing.
// Each pair of digits reads as the byte 0xAA.
const std::string kDigest(64, 'a');

TEST(ManifestTest, LinesAsSha256sumWritesThem) {
    struct Case {
        const char* name;
        std::string text;
        const char* fault;  // "": read; otherwise how the fault starts
    };
    const Case kCases[] = {
        {"text and binary mode", kDigest + "  image_A.bin\n" + kDigest + " *FPGA.bin\n", ""},
        {"no final line break", kDigest + "  image_A.bin", ""},
        {"upper-case digits", std::string(64, 'F') + "  image_A.bin\n", ""},
        {"empty", "", "lists no file"},
        {"blank line", kDigest + "  a\n\n", "line 2: is not"},
        {"short digest", std::string(63, 'a') + "  a\n", "line 1: is not"},
        {"not hex", std::string(64, 'g') + "  a\n", "line 1: the digest is not 64 hex digits"},
        {"BSD form", "SHA256 (a) = " + kDigest + "\n", "line 1: is not"},
        {"a path", kDigest + "  sub/a\n", "line 1: names sub/a, not a file of the folder"},
        {"parent", kDigest + "  ..\n", "line 1: names .., not a file of the folder"},
        {"escaped name", "\\" + kDigest + "  a\\nb\n", "line 1: names a file with a backslash"},
        {"itself", kDigest + "  SHA256SUMS\n", "line 1: lists SHA256SUMS"},
        {"its signature", kDigest + "  SHA256SUMS.minisig\n", "line 1: lists SHA256SUMS.minisig"},
        {"twice", kDigest + "  a\n" + kDigest + " *a\n", "line 2: a is listed twice"},
    };
    for (const Case& c : kCases) {
        const Manifest manifest = ParseManifest(c.text);
        // rfind with position 0 matches only at the start, so the rows give just the beginning of
        // a fault. An empty text matches any start, which is why the rows that should be read are
        // also checked for entries.
        EXPECT_EQ(manifest.fault.rfind(c.fault, 0), 0u) << c.name << ": " << manifest.fault;
        if (*c.fault == '\0') {
            EXPECT_FALSE(manifest.entries.empty()) << c.name;
        }
    }
    const Manifest two = ParseManifest(kDigest + "  image_A.bin\n" + kDigest + " *FPGA.bin\n");
    ASSERT_EQ(two.entries.size(), 2u);
    // The asterisk marks sha256sum's binary mode and must not end up in the name.
    EXPECT_EQ(two.entries[1].name, "FPGA.bin");
    // The last of the 32 bytes, which shows that the digits are turned into bytes right to the
    // end.
    EXPECT_EQ(two.entries[1].sha256[31], 0xAA);
}

// Holds a folder of two small files and a key pair to sign it with. The keys lie beside the
// firmware folder, not inside it, so they are no part of what gets checked. temp_ must be declared
// before keys_, whose constructor already uses its path.
class SignedFolderTest : public ::testing::Test {
protected:
    SignedFolderTest() : keys_(temp_.Path() / "keys", "release") {
        // An ofstream does not create missing folders, so this comes first. Each unnamed stream
        // closes at the end of its statement, so the files are complete before a test signs them.
        std::filesystem::create_directories(Folder());
        std::ofstream(Folder() / "image_A.bin") << "the first image";
        std::ofstream(Folder() / "FPGA.bin") << "the second";
    }

    std::filesystem::path Folder() const { return temp_.Path() / "firmware"; }

    MinisignPublicKey Key() const {
        // A fatal assertion cannot be used in a function that returns a value, so a failed read is
        // recorded and an empty key is returned to let the test go on.
        const Parsed<MinisignPublicKey> key = ReadTrustedKey(keys_.PublicKey());
        EXPECT_TRUE(key.value) << key.fault;
        return key.value.value_or(MinisignPublicKey{});
    }

    SignedFolderCheck Check() const {
        return CheckSignedFolder(Folder(), Key(), keys_.PublicKey());
    }

    CTempFolder temp_;
    CMinisignKeys keys_;
};

TEST_F(SignedFolderTest, AGoodFolderGivesItsKeyAndRelease) {
    keys_.SignFolder(Folder(), "Velnor firmware 6.5.2");
    const SignedFolderCheck check = Check();
    // front() is evaluated only if the assertion fails, when there is at least one fault.
    ASSERT_TRUE(check.faults.empty()) << check.faults.front();
    // The key id is the one minisign names in the public key's comment.
    EXPECT_EQ(check.signature.keyId, keys_.KeyId());
    EXPECT_EQ(check.signature.release, "Velnor firmware 6.5.2");
    // The two files from the constructor; the manifest and its signature are not listed.
    EXPECT_EQ(check.manifest.size(), 2u);
}

// Every read is bounded before it starts: nothing here may take memory or time in proportion to
// what the folder claims, nor wait on a pipe.
TEST_F(SignedFolderTest, HostileFoldersCostBoundedTimeAndMemory) {
    struct Case {
        const char* name;
        void (*spoil)(const std::filesystem::path& folder, const CMinisignKeys& keys);
        const char* fault;  // part of the only fault
    };
    const Case kCases[] = {
        {"signature is a named pipe",
         [](const std::filesystem::path& folder, const CMinisignKeys&) {
             // mkfifo fails if the name already exists, so the real signature has to go first.
             std::filesystem::remove(folder / "SHA256SUMS.minisig");
             // Opening a pipe for reading waits until someone writes to it. The check must
             // therefore look at the file type before it opens the file, or this test would hang.
             ASSERT_EQ(mkfifo((folder / "SHA256SUMS.minisig").c_str(), 0600), 0);
         },
         "SHA256SUMS.minisig: is a named pipe, not a regular file"},
        {"manifest far too large",
         [](const std::filesystem::path& folder, const CMinisignKeys&) {
             // Grows the signed manifest to 2^30 = 1073741824 bytes, far above the limit of 65536.
             std::filesystem::resize_file(folder / "SHA256SUMS", 1u << 30);
         },
         "SHA256SUMS: has 1073741824 bytes, more than the 65536 a manifest may have"},
        {"signature far too large",
         [](const std::filesystem::path& folder, const CMinisignKeys&) {
             std::filesystem::resize_file(folder / "SHA256SUMS.minisig", 1u << 30);
         },
         "SHA256SUMS.minisig: has 1073741824 bytes, more than the 16384"},
        {"a listed file larger than any image",
         [](const std::filesystem::path& folder, const CMinisignKeys&) {
             // The value needs 64 bits: 5 * 2^30 = 5368709120 lies above the largest 32-bit
             // number, 4294967295, which is the limit here.
             std::filesystem::resize_file(folder / "FPGA.bin", 5ull << 30);  // sparse
         },
         "FPGA.bin: listed in SHA256SUMS but has 5368709120 bytes, more than the 4294967295"},
        {"thousands of entries",
         [](const std::filesystem::path& folder, const CMinisignKeys&) {
             // 300 new files, with the two images, the manifest and its signature, make 304
             // entries against a limit of 256. They are added after signing, so they are unlisted
             // too, yet only the count is reported.
             for (int i = 0; i < 300; ++i) {
                 std::ofstream(folder / ("x" + std::to_string(i)));
             }
         },
         "holds more than 256 entries"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // Starts over for each case, since the one before leaves a pipe, a huge file or hundreds
        // of entries. Signing comes before the damage, so the folder was good until that one
        // change.
        std::filesystem::remove_all(Folder());
        std::filesystem::create_directories(Folder());
        std::ofstream(Folder() / "image_A.bin") << "the first image";
        std::ofstream(Folder() / "FPGA.bin") << "the second";
        keys_.SignFolder(Folder(), "Velnor firmware 6.5.2");
        c.spoil(Folder(), keys_);
        const SignedFolderCheck check = Check();
        // A single fault shows that the check stops at the bound: the enlarged manifest no longer
        // fits its signature either, but only its size is named. The assertion also guards the
        // access to faults[0].
        ASSERT_EQ(check.faults.size(), 1u);
        EXPECT_NE(check.faults[0].find(c.fault), std::string::npos) << check.faults[0];
    }
}

TEST_F(SignedFolderTest, KeyFilesThatAreNoMinisignKeysAreNamed) {
    struct Case {
        const char* name;
        std::string text;
        const char* fault;
    };
    // The row of percent signs has the 56 characters that a key of 42 bytes takes in base64, so
    // its length is right and only its characters are wrong.
    const Case kCases[] = {
        {"one line", "RWR38m/e22w0gd4r9ww735fws8Ww04OrvQlKKNYvzksSejYFkbyER8F0\n",
         "a key file has two lines"},
        {"cut short", "untrusted comment: k\nRWR38m/e22w0gd4r9ww735fws8Ww04Or\n",
         "the key line is not the base64 of a minisign public key"},
        {"not base64", "untrusted comment: k\n" + std::string(56, '%') + "\n",
         "the key line is not the base64"},
        {"other algorithm",
         "untrusted comment: k\nWFh38m/e22w0gd4r9ww735fws8Ww04OrvQlKKNYvzksSejYFkbyER8F0\n",
         "the key is not an Ed25519 minisign key"},
    };
    for (const Case& c : kCases) {
        const std::filesystem::path file = temp_.Path() / "key.pub";
        // Every case reuses this file, so the old text is cut off first. The stream closes at the
        // end of the statement, before the key is read.
        std::ofstream(file, std::ios::trunc) << c.text;
        const Parsed<MinisignPublicKey> key = ReadTrustedKey(file);
        EXPECT_FALSE(key.value) << c.name;
        // The fault must open with the path of the key file, so a user can tell which file was
        // refused.
        EXPECT_EQ(key.fault.rfind(file.string() + ": not a minisign public key: " + c.fault, 0), 0u)
            << c.name << ": " << key.fault;
    }
    // A key the size of a disk is refused by its size.
    const std::filesystem::path huge = temp_.Path() / "huge.pub";
    // Creates the empty file, because resize_file works only on one that exists.
    std::ofstream(huge).close();
    std::filesystem::resize_file(huge, 1u << 30);
    EXPECT_NE(ReadTrustedKey(huge).fault.find("has 1073741824 bytes, more than the 4096"),
              std::string::npos);
}

}  // namespace
