// velnor station's log as a line PC lives with it: a second station on the same log is refused
// at its start, naming the first; a log that logrotate renames (or a person removes) while the
// station runs is opened anew, said once, and SIGHUP asks for that at once; a log larger than
// the part whose counts are read still numbers every port's receivers on.

#include <gtest/gtest.h>

#include "StationFixture.h"

using namespace std::chrono_literals;

namespace {

std::size_t Occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

TEST_F(StationTest, ASecondStationOnTheSameLogIsRefused) {
    WritePorts(2);
    CVelnorProcess first({"station", "--json", "--log", log_.string(), "COM1"}, Environment());
    ASSERT_TRUE(WaitUntil(
        [&] { return first.Output().find("\"event\":\"awaiting-device\"") != std::string::npos; },
        kBenchDeadline))
        << first.Output() << first.Errors();

    const VelnorRun second =
        RunVelnor({"station", "--log", log_.string(), "COM2"}, Environment(), kEndDeadline);
    EXPECT_EQ(second.status, 2) << second.output << second.errors;
    EXPECT_TRUE(
        PatternFound(second.errors, "velnor: error: the log " + log_.string() +
                                        R"( is in use by another station: velnor \(pid \d+\); )"
                                        R"(stop that station, or give another log)"))
        << second.errors;
    EXPECT_EQ(ReadText(log_), "");

    first.Signal(SIGTERM);
    EXPECT_EQ(first.Wait(kEndDeadline), 0) << first.Output() << first.Errors();
}

// Renamed (logrotate): the next record goes into a new log at the path. Removed, then SIGHUP
// (what logrotate's postrotate sends): the log is there again at once, and the station runs on.
TEST_F(StationTest, ALogMovedAwayIsOpenedAnewAndSIGHUPReopensIt) {
    StartSim({"--receivers", "2", "--gap-ms", "2500", "--board", "1903"}, 1);
    WritePorts(1);
    CVelnorProcess velnor({"station", "--log", log_.string(), "COM1"}, Environment());
    ASSERT_TRUE(WaitUntil([&] { return RecordCount() >= 1; }, kBenchDeadline))
        << velnor.Output() << velnor.Errors();
    const std::filesystem::path rotated = log_.string() + ".1";
    std::filesystem::rename(log_, rotated);
    ASSERT_TRUE(WaitUntil([&] { return RecordCount() >= 1; }, kBenchDeadline))
        << velnor.Output() << velnor.Errors();

    const std::vector<JsonValue> before = ParseRecords(ReadText(rotated));
    const std::vector<JsonValue> after = ParseRecords(ReadText(log_));
    ASSERT_EQ(before.size(), 1u);
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(before[0]["receiver"].Number(), 1);
    EXPECT_EQ(after[0]["receiver"].Number(), 2);
    const std::string moved = "velnor: warning: the log " + log_.string() +
                              " was moved or removed: the records go on in a new file by that name";
    EXPECT_EQ(Occurrences(velnor.Errors(), moved), 1u) << velnor.Errors();

    std::filesystem::remove(log_);
    velnor.Signal(SIGHUP);
    ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(log_); }, kEndDeadline))
        << velnor.Output() << velnor.Errors();
    ASSERT_TRUE(WaitUntil([&] { return Occurrences(velnor.Errors(), moved) == 2; }, kEndDeadline))
        << velnor.Errors();
    velnor.Signal(SIGTERM);
    EXPECT_EQ(velnor.Wait(kEndDeadline), 0) << velnor.Output() << velnor.Errors();
    EXPECT_EQ(ReadText(log_), "");
}

// Only the last 64 MiB of a log are counted; a port whose records all lie before them still
// numbers its next receiver on from its highest.
TEST_F(StationTest, APortBeforeTheCountedPartOfALargeLogNumbersOn) {
    {
        std::ofstream log(log_, std::ios::binary);
        log << R"({"schema":2,"port":"COM1","receiver":41,"device":{"address":"/d"},)"
            << R"("board":"1903","image":"H","result":"completed"})"
            << "\n";
        const std::string other =
            R"({"schema":2,"port":"COM9","receiver":1,"device":{"address":"/d"},"board":"1903",)"
            R"("image":"H","result":"completed","message":")" +
            std::string(900, 'x') + "\"}\n";
        for (std::uintmax_t bytes = 0; bytes <= 65ull * 1024 * 1024; bytes += other.size()) {
            log << other;
        }
    }
    const auto logged = std::filesystem::file_size(log_);
    StartSim({"--receivers", "1", "--board", "1903"}, 1);
    WritePorts(1);
    CVelnorProcess velnor({"station", "--log", log_.string(), "COM1"}, Environment());
    ASSERT_TRUE(
        WaitUntil([&] { return std::filesystem::file_size(log_) > logged; }, kBenchDeadline))
        << velnor.Output() << velnor.Errors();
    velnor.Signal(SIGTERM);
    EXPECT_EQ(velnor.Wait(kEndDeadline), 0) << velnor.Output() << velnor.Errors();

    std::ifstream in(log_, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(logged));
    const std::vector<JsonValue> records =
        ParseRecords({std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()});
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0]["receiver"].Number(), 42);
    EXPECT_NE(velnor.Errors().find("is larger than 64 MiB"), std::string::npos) << velnor.Errors();
}

}  // namespace
