// A firmware folder as the program takes it: every file is read once, the check runs on those
// bytes and the images handed out are those bytes, so nothing renamed into the folder after the
// check (a sync tool, a second operator) can reach a receiver. Opens are counted by the kernel
// (inotify), not by the code under test.

#include <sys/inotify.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <map>
#include <string>

#include "MinisignTool.h"
#include "TempFolder.h"
#include "update/images/FirmwareFolder.h"
#include "update/images/signing/SignedFolder.h"
#include "update/images/tools/ImageChecker.h"

namespace {

// Every record image three records, 25 24 24; lengths.txt names the whole length of image H (and
// of image D, whose length word is otherwise its catalogue's).
void WriteFolder(const CTempFolder& folder) {
    for (char letter = 'A'; letter <= 'N'; ++letter) {
        folder.Write(std::string("image_") + letter + ".bin", Records({25, 24, 24}));
    }
    folder.WriteText("lengths.txt", "image_D.bin 387\nimage_H.bin 387\n");
    folder.Write("PXA271.bin", std::vector<std::uint8_t>(300, 0x5A));
    folder.Write("FPGA.bin", std::vector<std::uint8_t>(20, 0xA5));
}

// The files of a folder opened while it is watched, by name, as the kernel saw the opens.
class COpenCounter {
public:
    explicit COpenCounter(const std::filesystem::path& folder)
        : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        EXPECT_GE(fd_, 0);
        // Closes are watched too: the kernel merges an event with the one queued just before it
        // when both are the same, so two opens of a file in a row would count as one.
        EXPECT_GE(inotify_add_watch(fd_, folder.c_str(), IN_OPEN | IN_CLOSE), 0);
    }
    ~COpenCounter() { close(fd_); }
    COpenCounter(const COpenCounter&) = delete;
    COpenCounter& operator=(const COpenCounter&) = delete;

    // The opens since the last call; the folder's own (a listing) are not counted.
    std::map<std::string, int> Opens() {
        std::map<std::string, int> opens;
        alignas(inotify_event) std::array<char, 64 * 1024> buffer{};
        ssize_t count = 0;
        while ((count = read(fd_, buffer.data(), buffer.size())) > 0) {
            for (ssize_t at = 0; at < count;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer.data() + at);
                if (event->len > 0 && (event->mask & IN_OPEN) != 0 &&
                    (event->mask & IN_ISDIR) == 0) {
                    ++opens[event->name];
                }
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        return opens;
    }

private:
    int fd_;
};

TEST(FirmwareFolderTest, EveryFileIsOpenedOnceSignedOrNot) {
    for (const bool signed_ : {false, true}) {
        SCOPED_TRACE(signed_ ? "signed" : "unsigned");
        CTempFolder temp;
        const std::filesystem::path folder = temp.Path() / "firmware";
        std::filesystem::create_directories(folder);
        CTempFolder files;  // written here, then moved in, so the key files stay outside
        WriteFolder(files);
        for (const auto& entry : std::filesystem::directory_iterator(files.Path())) {
            std::filesystem::rename(entry.path(), folder / entry.path().filename());
        }
        const CMinisignKeys keys(temp.Path() / "keys", "release");
        if (signed_) {
            keys.SignFolder(folder, "Velnor firmware 6.5.2");
        }
        const Parsed<MinisignPublicKey> key = ReadTrustedKey(keys.PublicKey());
        ASSERT_TRUE(key.value) << key.fault;

        COpenCounter counter(folder);
        CImageSource images;  // outlives the folder installed in it
        CFirmwareFolder firmware;
        std::vector<std::string> errors;
        const bool loaded = signed_
                                ? firmware.LoadSigned(folder, *key.value, keys.PublicKey(), errors)
                                : firmware.Load(folder, errors);
        ASSERT_TRUE(loaded) << JoinedErrors(errors);

        const std::map<std::string, int> opens = counter.Opens();
        std::size_t expected = 17;  // fourteen images, two resources, lengths.txt
        for (const auto& [name, times] : opens) {
            EXPECT_EQ(times, 1) << name << " was opened " << times << " times";
        }
        if (signed_) {
            expected += 2;  // SHA256SUMS, SHA256SUMS.minisig
        }
        EXPECT_EQ(opens.size(), expected);
        firmware.Install(images);
        EXPECT_EQ(images.RecordImage('H').size(), 387u);
    }
}

// The check and the images it passes come from one reading: a lengths.txt that cuts image H,
// renamed in after the signed folder was checked, over the signed one or where there was none,
// changes nothing.
TEST(FirmwareFolderTest, ALengthsFileRenamedInAfterTheCheckIsNeverSeen) {
    for (const bool signedLengths : {true, false}) {
        SCOPED_TRACE(signedLengths ? "over the signed lengths.txt" : "where there was none");
        CTempFolder temp;
        const std::filesystem::path folder = temp.Path() / "firmware";
        std::filesystem::create_directories(folder);
        CTempFolder written;
        WriteFolder(written);
        if (!signedLengths) {
            // Image D then takes its catalogue's length word: 605 records, 6 more stored.
            std::vector<std::uint8_t> imageD;
            for (int record = 0; record < 611; ++record) {
                const std::vector<std::uint8_t> one = Records({24});
                imageD.insert(imageD.end(), one.begin(), one.end());
            }
            written.Write("image_D.bin", imageD);
            std::filesystem::remove(written.Path() / "lengths.txt");
        }
        for (const auto& entry : std::filesystem::directory_iterator(written.Path())) {
            std::filesystem::rename(entry.path(), folder / entry.path().filename());
        }
        const CMinisignKeys keys(temp.Path() / "keys", "release");
        keys.SignFolder(folder, "Velnor firmware 6.5.2");
        const Parsed<MinisignPublicKey> key = ReadTrustedKey(keys.PublicKey());
        ASSERT_TRUE(key.value) << key.fault;

        imagetool::CFolderFiles files(folder);
        const SignedFolderCheck signedCheck =
            CheckSignedFolder(files, *key.value, keys.PublicKey());
        ASSERT_TRUE(signedCheck.faults.empty()) << signedCheck.faults.front();
        written.WriteText("lengths.txt", signedLengths ? "image_D.bin 387\nimage_H.bin 258\n"
                                                       : "image_D.bin 78045\nimage_H.bin 258\n");
        std::filesystem::rename(written.Path() / "lengths.txt", folder / "lengths.txt");

        const imagetool::CheckResult check =
            imagetool::CheckFirmwareFolder(files, imagetool::FolderKind::RealFirmware);
        ASSERT_TRUE(check.faults.empty())
            << check.faults.front().file << ": " << check.faults.front().what;
        EXPECT_EQ(check.lengthWords[7], 387u);
    }
}

}  // namespace
