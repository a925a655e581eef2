// Two names that lead to one device are found by what they lead to, however they are spelled.

#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "cli/run/SameDevice.h"

namespace {

// Runs FindSharedDevice over lists of ports and compares the whole message it returns, which is
// empty when no two ports share a device. The first test builds real links in a temporary folder,
// so local names are compared through the file system. The second passes TableLookUp as the
// look-up function, so remote addresses are compared by the host addresses that the table gives
// and by TCP port. In both, the message names the ports in the order they were listed.
TEST(SameDeviceTest, NamesAreComparedByWhatTheyLeadTo) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("velnor-same-" + std::to_string(::getpid()));
    // A folder left by an earlier process with the same pid would make the link calls below throw,
    // since they refuse a name that exists.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    std::filesystem::create_symlink("/dev/null", folder / "null-link");
    // The unnamed stream closes at the end of this statement, so the file is there for the hard
    // link to be made from it.
    std::ofstream(folder / "file") << "x";
    // Resolving the paths cannot bring these two names together, as a hard link is no pointer to
    // the other name. Only the identity of the file itself shows that they are one.
    std::filesystem::create_hard_link(folder / "file", folder / "hard");
    const std::string link = (folder / "null-link").string();

    struct Case {
        const char* name;
        std::vector<ResolvedPort> ports;
        std::string error;
    };
    // Each port is its name, its number and the address it leads to. The message adds the address
    // in brackets only where it differs from the name: COM1 (/dev/null), but plain /dev/null.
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

// A table of host names, so that no test asks a name server: "bench" is 127.0.0.1 and ::1,
// "mapped" the IPv4 address written as IPv6, "nowhere" is not known.
ResolvedHost TableLookUp(const std::string& host, std::uint16_t tcpPort, std::chrono::milliseconds,
                         int) {
    ResolvedHost found;
    // ASSERT_TRUE returns from the function it stands in and needs that to return void, which this
    // lambda does. A failure leaves the lambda only; the look-up goes on.
    const auto add = [&](const std::string& text) {
        sockaddr_storage address{};
        ASSERT_TRUE(NumericHostAddress(text, tcpPort, address)) << text;
        found.addresses.push_back(address);
    };
    if (host == "bench") {
        add("127.0.0.1");
        add("::1");
    } else if (host == "mapped") {
        add("::ffff:127.0.0.1");
    } else if (NumericHostAddress(host, tcpPort, found.addresses.emplace_back())) {
    } else {
        // The condition above has already appended an entry for the parser to fill, so a host that
        // is not an address must take it out again.
        found.addresses.clear();
        found.outcome = ResolvedHost::Outcome::UnknownHost;
        return found;
    }
    found.outcome = ResolvedHost::Outcome::Found;
    return found;
}

TEST(SameDeviceTest, RemotePortsAreComparedByAddressAndPortAcrossSchemes) {
    struct Case {
        const char* name;
        std::vector<std::string> addresses;
        std::string error;
    };
    const std::string shared = " lead to the same device; name each device once";
    const Case kCases[] = {
        {"a name and its address",
         {"rfc2217://bench:4001", "rfc2217://127.0.0.1:4001"},
         "COM1 (rfc2217://bench:4001) and COM2 (rfc2217://127.0.0.1:4001)" + shared},
        {"across schemes",
         {"socket://[::1]:4001", "rfc2217://bench:4001"},
         "COM1 (socket://[::1]:4001) and COM2 (rfc2217://bench:4001)" + shared},
        {"IPv4 written as IPv6",
         {"rfc2217://mapped:4001", "socket://127.0.0.1:4001"},
         "COM1 (rfc2217://mapped:4001) and COM2 (socket://127.0.0.1:4001)" + shared},
        {"other TCP ports", {"rfc2217://bench:4001", "rfc2217://127.0.0.1:4002"}, ""},
        {"a host that is not known is left to the open",
         {"rfc2217://nowhere:4001", "rfc2217://nowhere:4001"},
         ""},
    };
    for (const Case& c : kCases) {
        std::vector<ResolvedPort> ports;
        for (const std::string& address : c.addresses) {
            // The size is read before the port is added, so the first address becomes number 1 and
            // COM1.
            const int number = static_cast<int>(ports.size()) + 1;
            ports.push_back({"COM" + std::to_string(number), number, address});
        }
        EXPECT_EQ(FindSharedDevice(ports, TableLookUp), c.error) << c.name;
    }
}

}  // namespace
