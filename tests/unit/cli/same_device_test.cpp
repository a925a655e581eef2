// Two names that lead to one device are found by what they lead to, however they are spelled.

#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "cli/SameDevice.h"

namespace {

TEST(SameDeviceTest, NamesAreComparedByWhatTheyLeadTo) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("velnor-same-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    std::filesystem::create_symlink("/dev/null", folder / "null-link");
    std::ofstream(folder / "file") << "x";
    std::filesystem::create_hard_link(folder / "file", folder / "hard");
    const std::string link = (folder / "null-link").string();

    struct Case {
        const char* name;
        std::vector<ResolvedPort> ports;
        std::string error;
    };
    const Case kCases[] = {
        {"different devices", {{"/dev/null", 1, "/dev/null"}, {"/dev/zero", 2, "/dev/zero"}}, ""},
        {"a path spelled twice",
         {{"/dev/null", 1, "/dev/null"}, {"/dev/../dev/null", 2, "/dev/../dev/null"}},
         "/dev/null and /dev/../dev/null lead to the same device; name each device once"},
        {"a COM name and a link",
         {{"COM1", 1, "/dev/null"}, {link, 2, link}},
         "COM1 (/dev/null) and " + link + " lead to the same device; name each device once"},
        {"two names of one file",
         {{"a", 1, (folder / "file").string()}, {"b", 2, (folder / "hard").string()}},
         "a (" + (folder / "file").string() + ") and b (" + (folder / "hard").string() +
             ") lead to the same device; name each device once"},
        {"names that lead nowhere are left to the open",
         {{"/nowhere", 1, "/nowhere"}, {"/nowhere/..", 2, "/nowhere/.."}},
         ""},
        {"a hostile name is shown, not obeyed",
         {{"\x1b[2J", 1, "/dev/null"}, {"/dev/null", 2, "/dev/null"}},
         "\\x1B[2J (/dev/null) and /dev/null lead to the same device; name each device once"},
    };
    for (const Case& c : kCases) {
        EXPECT_EQ(FindSharedDevice(c.ports), c.error) << c.name;
    }
    std::filesystem::remove_all(folder);
}

}  // namespace
