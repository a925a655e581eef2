// The build-time check of a firmware folder: a sound folder passes, and each kind of bad image is
// named with its file and its fault.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "TempFolder.h"
#include "update/images/tools/ImageChecker.h"

namespace {

using imagetool::CheckFirmwareFolder;
using imagetool::Fault;
using imagetool::FolderKind;

// Both fields must be equal in full, so rewording a message in the checker fails these tests. The
// matcher serves the notes as well as the faults, since both carry a file and a text.
MATCHER_P2(IsFault, file, what, "") {
    return arg.file == file && arg.what == what;
}

// Puts each fault on its own line for a failure message, because the expected texts alone would
// not show what the checker really reported. An empty list gives an empty string.
std::string Describe(const std::vector<Fault>& faults) {
    std::ostringstream out;
    for (const Fault& fault : faults) {
        out << "\n  " << fault.file << ": " << fault.what;
    }
    return out.str();
}

// A small folder of real firmware that passes: every record image one record with id 25 and one
// with id 24; image D stores a third record, with an id that would be bad, beyond its listed
// length word; two short resources.
void WriteSoundFolder(const CTempFolder& folder) {
    // Fourteen images of two records each. A record takes 129 bytes, so every file here has 258.
    for (char letter = 'A'; letter <= 'N'; ++letter) {
        folder.Write(std::string("image_") + letter + ".bin", Records({25, 24}));
    }
    // Must come after the loop, which would otherwise overwrite it with the plain two-record file.
    // The file now has 3 * 129 = 387 bytes, and the record with id 99 starts at offset 258, just
    // where the listed length word ends.
    folder.Write("image_D.bin", Records({25, 24, 99}));
    // The comment line and the blank line must be skipped by the reader. Only image D is listed;
    // the other images take their length word from their file size.
    folder.WriteText("lengths.txt", "# real firmware\n\nimage_D.bin 258\n");
    folder.Write("PXA271.bin", std::vector<std::uint8_t>(300, 0x5A));
    folder.Write("FPGA.bin", std::vector<std::uint8_t>(20, 0xA5));
}

TEST(ImageChecker, SoundRealFolderPassesWithNotesOnItsResourceSizes) {
    CTempFolder folder;
    WriteSoundFolder(folder);

    const imagetool::CheckResult result =
        CheckFirmwareFolder(folder.Path(), FolderKind::RealFirmware);

    EXPECT_TRUE(result.faults.empty()) << Describe(result.faults);
    // 258 is two records of 129 bytes: for image D it comes from lengths.txt, for the others from
    // the file size.
    for (const std::uint32_t lengthWord : result.lengthWords) {
        EXPECT_EQ(lengthWord, 258u);
    }
    // ElementsAre also fixes the order and the number of notes, so an extra note fails here.
    EXPECT_THAT(result.notes,
                testing::ElementsAre(IsFault("PXA271.bin",
                                             "has 300 bytes, not the 433648 of the stand-in; "
                                             "embedded as it is"),
                                     IsFault("FPGA.bin",
                                             "has 20 bytes, not the 1024660 of the stand-in; "
                                             "embedded as it is")));
}

// One way to spoil a sound folder. The callback changes a single thing, and file and what give the
// complete fault expected from it.
struct BadCase {
    const char* name;
    std::function<void(const CTempFolder&)> spoil;
    const char* file;
    const char* what;
};

const BadCase kBadCases[] = {
    {"length not a multiple of 129",
     [](const CTempFolder& f) {
         // Two records are 258 bytes; growing them to 300 leaves 42 bytes that make no whole
         // record. Image B is not listed, so its file size is the length word that gets refused.
         std::vector<std::uint8_t> bytes = Records({25, 24});
         bytes.resize(300, 1);
         f.Write("image_B.bin", bytes);
     },
     "image_B.bin", "length word 300 is not a multiple of the record size 129"},
    {"listed length word not a multiple of 129",
     [](const CTempFolder& f) { f.WriteText("lengths.txt", "image_D.bin 200\n"); }, "image_D.bin",
     "length word 200 is not a multiple of the record size 129"},
    {"listed length word above the file size",
     [](const CTempFolder& f) { f.WriteText("lengths.txt", "image_D.bin 516\n"); }, "image_D.bin",
     "length word 516 is above the file size 387"},
    {"an id 24 before an id 25",
     [](const CTempFolder& f) {
         // The 25 in second place, at offset 129, is the offender. The 24 at the end keeps the
         // closing group present, so the order is the only thing wrong.
         f.Write("image_C.bin", Records({24, 25, 24}));
     },
     "image_C.bin",
     "record at offset 129 has record id 25 after a record with id 24; every 25 must come before "
     "every 24"},
    {"record id 7",
     [](const CTempFolder& f) {
         f.Write("image_E.bin", Records({25, 7, 24}));
     },
     "image_E.bin", "record at offset 129 has record id 7; only 25 and 24 are allowed"},
    {"no group with id 24",
     [](const CTempFolder& f) {
         f.Write("image_F.bin", Records({25, 25}));
     },
     "image_F.bin", "has no record with id 24; an image ends with its id 24 group"},
    {"empty record image", [](const CTempFolder& f) { f.Write("image_G.bin", {}); }, "image_G.bin",
     "holds no records (length word 0)"},
    {"empty resource", [](const CTempFolder& f) { f.Write("FPGA.bin", {}); }, "FPGA.bin",
     "file is empty"},
    {"missing image",
     [](const CTempFolder& f) { std::filesystem::remove(f.Path() / "image_N.bin"); }, "image_N.bin",
     "file is missing"},
    {"missing resource",
     [](const CTempFolder& f) { std::filesystem::remove(f.Path() / "PXA271.bin"); }, "PXA271.bin",
     "file is missing"},
    {"lengths line without a number",
     [](const CTempFolder& f) { f.WriteText("lengths.txt", "image_D.bin 258\nimage_A.bin\n"); },
     "lengths.txt", "line 2: expected \"<image file name> <length word in bytes>\""},
    {"lengths line naming no record image",
     [](const CTempFolder& f) { f.WriteText("lengths.txt", "image_D.bin 258\nPXA271.bin 129\n"); },
     "lengths.txt", "line 2: \"PXA271.bin\" is not a record image"},
    {"lengths line with a bad number",
     [](const CTempFolder& f) { f.WriteText("lengths.txt", "image_D.bin 258\nimage_A.bin 12x\n"); },
     "lengths.txt", "line 2: \"12x\" is not a length word"},
    {"image listed twice",
     [](const CTempFolder& f) { f.WriteText("lengths.txt", "image_D.bin 258\nimage_D.bin 129\n"); },
     "lengths.txt", "line 2: image_D.bin is listed twice"},
};

// Contains looks for the expected fault, and the count of one then shows that a single bad file
// does not draw further faults after it.
TEST(ImageChecker, NamesTheFileAndTheFaultOfEachBadImage) {
    for (const BadCase& c : kBadCases) {
        SCOPED_TRACE(c.name);
        CTempFolder folder;
        // A new folder for each row keeps the damage of one case out of the next.
        WriteSoundFolder(folder);
        c.spoil(folder);

        const imagetool::CheckResult result =
            CheckFirmwareFolder(folder.Path(), FolderKind::RealFirmware);

        EXPECT_THAT(result.faults, testing::Contains(IsFault(c.file, c.what)))
            << Describe(result.faults);
        EXPECT_EQ(result.faults.size(), 1u) << Describe(result.faults);
    }
}

TEST(ImageChecker, StandInFolderMustHaveTheExactFigures) {
    CTempFolder folder;
    WriteSoundFolder(folder);

    const imagetool::CheckResult result = CheckFirmwareFolder(folder.Path(), FolderKind::StandIn);

    EXPECT_THAT(result.faults,
                testing::Contains(IsFault("image_A.bin",
                                          "length word 258 differs from the stand-in "
                                          "figure 73788")));
    EXPECT_THAT(result.faults,
                testing::Contains(
                    IsFault("PXA271.bin", "size 300 differs from the stand-in figure 433648")));
    EXPECT_THAT(
        result.faults,
        testing::Contains(IsFault("FPGA.bin", "size 20 differs from the stand-in figure 1024660")));
    // One fault for each of the 14 record images and the 2 resources. The size differences have
    // become faults, so no notes are left.
    EXPECT_EQ(result.faults.size(), 16u) << Describe(result.faults);
    EXPECT_TRUE(result.notes.empty());
}

// The tool as the build runs it: a bad folder fails with the fault on standard error and leaves
// no table behind, so nothing can embed the images; a sound folder yields the table.
TEST(ImageCheckerTool, StopsTheBuildOnABadFolder) {
    const char* binDir = std::getenv("VELNOR_BIN_DIR");
    // Has to stop the test here, because a path cannot be built from a null pointer.
    ASSERT_NE(binDir, nullptr) << "VELNOR_BIN_DIR names the folder of the build's programs";
    const std::filesystem::path tool = std::filesystem::path(binDir) / "velnor_make_images";

    CTempFolder folder;
    // The table and the error text go to a folder of their own, so they never lie among the
    // firmware being checked.
    CTempFolder output;
    WriteSoundFolder(folder);
    const std::filesystem::path table = output.Path() / "ImageLengths.inc";
    const std::filesystem::path errors = output.Path() / "errors.txt";
    // The shell truncates errors.txt on each run, so after the second run it holds that run's
    // messages only.
    const std::string command = tool.string() + " --check " + folder.Path().string() +
                                " --real --table-out " + table.string() + " >/dev/null 2>" +
                                errors.string();

    // This run must succeed and write the table first; otherwise its absence after the bad run
    // would prove nothing.
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::ifstream written(table);
    std::stringstream text;
    text << written.rdbuf();
    EXPECT_EQ(
        text.str(),
        "// Written by velnor_make_images after checking the firmware: length words of "
        "images A to N.\n" +
            [] {
                std::string lines;
                for (int i = 0; i < 14; ++i) {
                    lines += "258u,\n";
                }
                return lines;
            }());

    // Spoils the folder in place, so the same command now meets both a bad image and the table
    // left by the good run.
    folder.Write("image_E.bin", Records({25, 7, 24}));
    const int status = std::system(command.c_str());
    // std::system returns a wait status, and the exit code can be taken from it only if the
    // process ended normally.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    // The failing run must remove the earlier table too, or a build could go on with outdated
    // length words.
    EXPECT_FALSE(std::filesystem::exists(table));
    std::ifstream in(errors);
    std::stringstream err;
    err << in.rdbuf();
    EXPECT_NE(
        err.str().find("velnor images: error: " + (folder.Path() / "image_E.bin").string() +
                       ": record at offset 129 has record id 7; only 25 and 24 are allowed\n"),
        std::string::npos)
        << err.str();
}

}  // namespace
