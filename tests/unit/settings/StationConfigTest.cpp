// A station's configuration file: the entries in order with their lines, and every fault named
// with the file and the line, before anything of the station starts.

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "settings/StationConfig.h"

namespace {

TEST(StationConfigTest, EntriesComeInOrderWithTheirLines) {
    // The second Port checks trimming: the blanks around key and value and the carriage return go,
    // while the space inside "slot 2" stays. Tag splits at its first equals sign only, leaving
    // lot=A=7 as the value.
    const StationConfig config = ParseStationConfig(
        "# Bench 3 of line B\n"
        "\n"
        "[Station]\n"
        "Port = COM1\n"
        "  Port=/dev/velnor/slot 2  \r\n"
        "; the firmware of the week\n"
        "Firmware=/srv/velnor/6.7.0\n"
        "Tag=lot=A=7\n",
        "bench-3.conf");
    ASSERT_EQ(config.error, "");
    // Stops the test on a wrong count, because the loop below indexes four entries.
    ASSERT_EQ(config.entries.size(), 4u);
    const StationConfigEntry expected[] = {{4, "Port", "COM1"},
                                           {5, "Port", "/dev/velnor/slot 2"},
                                           {7, "Firmware", "/srv/velnor/6.7.0"},
                                           {8, "Tag", "lot=A=7"}};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(config.entries[i].line, expected[i].line);
        EXPECT_EQ(config.entries[i].key, expected[i].key);
        EXPECT_EQ(config.entries[i].value, expected[i].value);
    }
}

TEST(StationConfigTest, FaultsNameTheFileAndTheLine) {
    struct Case {
        const char* name;
        // A std::string rather than a C string, so that the NUL case keeps the bytes from its zero
        // byte on.
        std::string text;
        std::string error;
    };
    const Case cases[] = {
        {"entry before the group", "Port=COM1\n",
         "b.conf:1: the entry comes before [Station]; write [Station] above it"},
        {"another group", "[Station]\nPort=COM1\n[Ports]\nCOM1=/dev/ttyUSB0\n",
         "b.conf:3: the group [Ports] is not a station's; write [Station] above the entries"},
        {"unknown key", "[Station]\nPorts=COM1\n",
         "b.conf:2: unknown key Ports; the keys are Port, Watch, Firmware, TrustedKey, "
         "ExpectBoard, Log, ReplyTimeout, CompletionTimeout, Metrics, Tag, OnResult, OnResultTimeout"},
        {"once-only key twice", "[Station]\nLog=/a\n\nLog=/b\n",
         "b.conf:4: Log is given twice; keep one of them"},
        {"no equals sign", "[Station]\nPort COM1\n",
         "b.conf:2: \"Port COM1\" is no entry; write Key=Value, such as Port=COM1"},
        {"empty value", "[Station]\nFirmware=  \n",
         "b.conf:2: Firmware has no value; give one or remove the line"},
        {"control bytes shown escaped", "[Station]\nPo\x1b[2Jrt=x\n",
         "b.conf:2: unknown key Po\\x1B[2Jrt; the keys are Port, Watch, Firmware, TrustedKey, "
         "ExpectBoard, Log, ReplyTimeout, CompletionTimeout, Metrics, Tag, OnResult, OnResultTimeout"},
        {"NUL byte", std::string("[Station]\nPort=COM1\0\n", 21),
         "b.conf:1: the file holds a NUL byte; a station configuration is text"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const StationConfig config = ParseStationConfig(c.text, "b.conf");
        EXPECT_EQ(config.error, c.error);
        EXPECT_TRUE(config.entries.empty());
    }
}

TEST(StationConfigTest, OnlyASmallRegularFileIsRead) {
    // The process id keeps test programs running at the same time out of each other's folder.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("station-config-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::string good = (folder / "good.conf").string();
    // The unnamed stream is destroyed at the semicolon, which flushes and closes the file before
    // it is read below.
    std::ofstream(good) << "[Station]\nPort=COM1\n";
    const std::string large = (folder / "large.conf").string();
    // The ten bytes of the header line put this file just ten bytes over kLargestStationConfig.
    std::ofstream(large) << "[Station]\n" << std::string(kLargestStationConfig, '#');

    EXPECT_EQ(ReadStationConfig(good).entries.size(), 1u);
    EXPECT_EQ(ReadStationConfig((folder / "none.conf").string()).error,
              "cannot read " + (folder / "none.conf").string() +
                  ": No such file or directory; give the station's configuration file");
    // The folder exists, so it has to be refused for its kind and not as a missing file.
    EXPECT_EQ(ReadStationConfig(folder.string()).error,
              "cannot read " + folder.string() + ": it is not a regular file");
    EXPECT_EQ(ReadStationConfig(large).error,
              "cannot read " + large + ": it is larger than 64 KiB, far more than a station's "
                                       "configuration");
    // The checks above are EXPECT, not ASSERT, so a failed one still reaches this cleanup.
    std::filesystem::remove_all(folder);
}

}  // namespace
