// velnor station and velnor update as devices come and go: --watch, an absent device waited
// for, a re-plug while probing, a device that stays away; and the station's board hashes and
// command-line errors. Every port is a pseudo-terminal (through a link in a temporary folder)
// mapped in a temporary Ports group; no test opens a real serial device.

#include <gtest/gtest.h>

#include "StationFixture.h"

using namespace std::chrono_literals;

namespace {

// --watch: devices that appear under the pattern become ports; a port whose device has gone
// for good stops without counting as a failure.
TEST_F(StationTest, WatchedDevicesBecomePortsAndLeaveQuietly) {
    WritePorts(0);
    CVelnorProcess velnor({"station", "--json", "--log", log_.string(), "--watch",
                           (folder_ / "dev" / "receiver*").string()},
                          Environment());
    std::this_thread::sleep_for(300ms);
    StartSim({"--receivers", "1", "--board", "1903"}, 1);
    ASSERT_TRUE(WaitUntil([&] { return RecordCount() >= 1; }, kBenchDeadline))
        << velnor.Output() << velnor.Errors();
    StartSim({"--receivers", "1", "--board", "TM3A"}, 2);
    ASSERT_TRUE(WaitUntil([&] { return RecordCount() >= 2; }, kBenchDeadline))
        << velnor.Output() << velnor.Errors();
    sims_[0]->Stop();  // its link goes with it
    ASSERT_TRUE(WaitUntil(
        [&] { return velnor.Output().find("\"event\":\"removed\"") != std::string::npos; },
        kBenchDeadline))
        << velnor.Output();
    velnor.Signal(SIGINT);
    ASSERT_EQ(velnor.Wait(kEndDeadline), 0) << velnor.Output() << velnor.Errors();
    const std::vector<JsonValue> records = ParseRecords(ReadText(log_));
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0]["port"].String(), LinkPath(1));
    EXPECT_EQ(records[0]["board"].String(), "1903");
    EXPECT_EQ(records[1]["port"].String(), LinkPath(2));
    EXPECT_EQ(records[1]["board"].String(), "TM3A");
    const JsonValue summary = ParseLines(velnor.Output()).back();
    ASSERT_EQ(summary["ports"].Items().size(), 2u);
    for (const JsonValue& port : summary["ports"].Items()) {
        EXPECT_EQ(port["completed"].Number(), 1);
        EXPECT_EQ(port["failed"].Number(), 0);
    }
}

// A port whose device is not there yet is waited for (a USB receiver still switched off); one
// that is there but no terminal fails at once, and the others go on.
TEST_F(StationTest, AnAbsentDeviceIsWaitedForAndAnUnusableOneFails) {
    WritePorts(2);
    std::ofstream(LinkPath(2)) << "not a terminal";
    CVelnorProcess velnor({"station", "--json", "--log", log_.string(), "COM1", "COM2"},
                          Environment());
    ASSERT_TRUE(WaitUntil(
        [&] {
            return velnor.Output().find("\"event\":\"awaiting-device\"") != std::string::npos &&
                   velnor.Output().find("\"reason\":\"open-failed\"") != std::string::npos;
        },
        kBenchDeadline))
        << velnor.Output() << velnor.Errors();
    StartSim({"--receivers", "1", "--board", "1903"}, 1);
    ASSERT_TRUE(WaitUntil([&] { return RecordCount() >= 1; }, kBenchDeadline))
        << velnor.Output() << velnor.Errors();
    velnor.Signal(SIGINT);
    ASSERT_EQ(velnor.Wait(kEndDeadline), 1) << velnor.Output() << velnor.Errors();
    EXPECT_EQ(ParseRecords(ReadText(log_)).at(0)["result"].String(), "completed");
    EXPECT_NE(velnor.Errors().find("COM2"), std::string::npos) << velnor.Errors();
}

// velnor update waits within --wait for a device that vanishes while it probes (a USB receiver
// switched off and on) and updates the receiver that comes back.
TEST_F(StationTest, UpdateSurvivesARePlugWhileProbing) {
    StartSim({"--board", "1903", "--ignore-probes", "1000000"}, 1);
    WritePorts(1);
    CVelnorProcess velnor({"update", "--json", "--wait", "30", "COM1"}, Environment());
    ASSERT_TRUE(WaitUntil(
        [&] { return velnor.Output().find("\"event\":\"probing\"") != std::string::npos; },
        kBenchDeadline));
    std::this_thread::sleep_for(700ms);
    sims_.clear();  // switched off: the device and its link vanish
    std::this_thread::sleep_for(1000ms);
    StartSim({"--board", "1903"}, 1);
    ASSERT_EQ(velnor.Wait(kBenchDeadline), 0) << velnor.Output() << velnor.Errors();
    const JsonValue summary = ParseLines(velnor.Output()).back();
    EXPECT_EQ(summary["ports"].Items().at(0)["result"].String(), "completed");
    EXPECT_EQ(summary["ports"].Items().at(0)["sha256"].Items().size(), 1u);
    std::map<std::string, std::string> served = CSimProcess::ParseSummary(sims_[0]->Stop());
    EXPECT_EQ(served["transfer.1.blocks_acked"], "615");
}

// A device that stays away past --wait fails the port as device-lost, not as a silent receiver.
TEST_F(StationTest, UpdateGivesUpOnADeviceThatStaysAway) {
    StartSim({"--board", "1903", "--ignore-probes", "1000000"}, 1);
    WritePorts(1);
    CVelnorProcess velnor({"update", "--json", "--wait", "2", "COM1"}, Environment());
    ASSERT_TRUE(WaitUntil(
        [&] { return velnor.Output().find("\"event\":\"probing\"") != std::string::npos; },
        kBenchDeadline));
    sims_.clear();
    ASSERT_EQ(velnor.Wait(kEndDeadline), 1) << velnor.Output() << velnor.Errors();
    const JsonValue summary = ParseLines(velnor.Output()).back();
    EXPECT_EQ(summary["ports"].Items().at(0)["reason"].String(), "device-lost");
}

// The hashes velnor boards shows are those of the image files, built-in or from --firmware.
TEST_F(StationTest, BoardsShowTheHashOfEachImageFile) {
    const std::filesystem::path firmware = folder_ / "firmware";
    std::filesystem::copy(BuiltFirmware(), firmware);
    std::vector<std::uint8_t> image = ReadBytes(firmware / "image_A.bin");
    image[1] ^= 0x5A;  // data, not the record id
    std::ofstream(firmware / "image_A.bin", std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(image.data()),
               static_cast<std::streamsize>(image.size()));

    const auto shaOfA = [&](const std::vector<std::string>& arguments) {
        const VelnorRun run = RunVelnor(arguments, Environment(), kEndDeadline);
        EXPECT_EQ(run.status, 0) << run.errors;
        for (const JsonValue& entry : ParseLines(run.output)) {
            if (entry["image"].String() == "A") {
                return entry["sha256"].Items().at(0).String();
            }
        }
        return std::string();
    };
    EXPECT_EQ(shaOfA({"boards", "--json"}), Sha256Hex(ReadBytes(BuiltFirmware() / "image_A.bin")));
    EXPECT_EQ(shaOfA({"boards", "--json", "--firmware", firmware.string()}), Sha256Hex(image));

    const VelnorRun text = RunVelnor({"boards"}, Environment(), kEndDeadline);
    EXPECT_NE(
        text.output.find("  A sha256 " + Sha256Hex(ReadBytes(BuiltFirmware() / "image_A.bin"))),
        std::string::npos)
        << text.output;
    EXPECT_NE(text.output.find("  FPGA sha256 "), std::string::npos) << text.output;
}

TEST_F(StationTest, CommandLineErrors) {
    WritePorts(1);
    struct Case {
        std::vector<std::string> arguments;
        const char* says;
    };
    const Case cases[] = {
        {{"station"}, "needs at least one port"},
        {{"station", "--wait", "5", "COM1"}, "takes no --wait"},
        {{"station", "--watch", "relative*"}, "absolute pattern"},
        {{"station", "--watch", (folder_ / "d*" / "x").string()}, "only the last part"},
        {{"station", "--log", (folder_ / "no-folder" / "log").string(), "COM1"},
         "cannot open the log"},
        {{"station", "COM9"}, "COM9"},
    };
    for (const Case& c : cases) {
        const VelnorRun run = RunVelnor(c.arguments, Environment(), kEndDeadline);
        EXPECT_EQ(run.status, 2) << c.says;
        EXPECT_NE(run.errors.find(c.says), std::string::npos) << run.errors;
    }
}

}  // namespace
