/*
 * Ties simulated receivers to COM numbers through fixed paths under the test's folder: the
 * settings name a path, and a simulator started for the same number is given that path with
 * --link. Neither call depends on the other having run. What velnor logged or printed is split by
 * Lines and parsed one JSON value per line; a line that does not parse becomes a test failure and
 * is left out, so reading goes on. SetUp has to run before LinkPath, StartSim or RecordCount,
 * since it settles the folder and the log path.
 */
#pragma once
// What the tests of velnor station share: the fixture (a temporary folder with the settings, the
// log and links standing for devices; simulated receivers mapped in its Ports group), the
// readers of the log and of velnor's output, and the bench cases.

#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <thread>

#include "EventTime.h"
#include "JsonValue.h"
#include "SettingsFolderFixture.h"
#include "TextPatterns.h"
#include "VelnorProcess.h"
#include "update/images/Sha256.h"

using namespace std::chrono_literals;

// Bounds that only stop a broken run from hanging the suite.
constexpr std::chrono::milliseconds kBenchDeadline = 90s;
constexpr std::chrono::milliseconds kEndDeadline = 20s;

// A final newline adds no empty element: "a\nb\n" and "a\nb" both give a and b, and empty text
// gives nothing. Blank lines in between stay, as empty strings.
inline std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// A file that cannot be opened reads as empty text, so callers cannot tell a missing file from an
// empty one. Binary mode keeps the bytes as they are on disk.
inline std::string ReadText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& path) {
    const std::string text = ReadText(path);
    return {text.begin(), text.end()};
}

// The records of a --log file, each checked against the documented schema.
inline std::vector<JsonValue> ParseRecords(const std::string& text) {
    // Checks the shape only, with exactly three digits of milliseconds: 2024-01-02T03:04:05.678Z
    // matches, but so would a month of 99.
    static const std::string kTime = R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)";
    static const std::string kSha256 = "[0-9a-f]{64}";
    static const std::set<std::string> kResults{"completed", "failed", "interrupted"};
    static const std::string kVersion = R"(\d+\.\d+\.\d+)";
    // One letter and up to 31 further characters, so a key has 1 to 32.
    static const std::string kTagKey = "[A-Za-z][A-Za-z0-9_-]{0,31}";
    // Looked for in the raw text, because Lines returns the same for a finished and an unfinished
    // last line.
    EXPECT_TRUE(text.empty() || text.back() == '\n') << "a record cut short";
    std::vector<JsonValue> records;
    for (const std::string& line : Lines(text)) {
        JsonValue record;
        try {
            record = ParseJson(line);
        } catch (const std::exception& error) {
            ADD_FAILURE() << error.what() << "\n" << line;
            // The result can therefore be shorter than the log's line count, which is what
            // RecordCount returns.
            continue;
        }
        EXPECT_EQ(record["schema"].Number(), 3) << line;
        EXPECT_TRUE(MatchesWhole(record["time"].String(), kTime)) << line;
        EXPECT_FALSE(record["host"].String().empty()) << line;
        EXPECT_TRUE(MatchesWhole(record["tool"]["version"].String(), kVersion)) << line;
        EXPECT_TRUE(record["tool"]["commit"].IsNull() || !record["tool"]["commit"].String().empty())
            << line;
        // May be empty text, unlike stable_port below, which must hold something.
        EXPECT_TRUE(record["port"].IsString()) << line;
        EXPECT_FALSE(record["stable_port"].String().empty()) << line;
        EXPECT_GE(record["receiver"].Number(), 1) << line;
        EXPECT_TRUE(record["device"]["address"].IsString()) << line;
        for (const char* name : {"by_id", "by_path", "usb_serial"}) {
            EXPECT_TRUE(record["device"][name].IsNull() || record["device"][name].IsString())
                << line;
        }
        for (const auto& [key, value] : record["tags"].Members()) {
            EXPECT_TRUE(MatchesWhole(key, kTagKey)) << line;
            EXPECT_TRUE(value.IsString()) << line;
        }
        EXPECT_TRUE(record["board"].IsString()) << line;
        // The receiver's reply begins with the code it reported; a banner is text or null.
        EXPECT_TRUE(record["reply"].IsNull() || !record["reply"].String().empty()) << line;
        EXPECT_TRUE(record["banner"].IsNull() || record["banner"].IsString()) << line;
        EXPECT_TRUE(record["hook_failure"].IsNull() || !record["hook_failure"].String().empty())
            << line;
        // These fields are checked only when an image was chosen; without one, whatever they hold
        // passes.
        if (record["image"].IsString()) {
            EXPECT_TRUE(record["normalised"].IsBool()) << line;
            // A dual image carries two digests, one per part; other images carry one.
            const std::size_t parts = record["image"].String() == "dual" ? 2 : 1;
            EXPECT_EQ(record["sha256"].Items().size(), parts) << line;
            for (const JsonValue& digest : record["sha256"].Items()) {
                EXPECT_TRUE(MatchesWhole(digest.String(), kSha256)) << line;
            }
            EXPECT_GT(record["blocks"].Number(), 0) << line;
            EXPECT_GT(record["bytes"].Number(), 0) << line;
        }
        // A signed folder's key and release, or null.
        EXPECT_EQ(record["key_id"].IsNull(), record["release"].IsNull()) << line;
        EXPECT_TRUE(record["key_id"].IsNull() || record["key_id"].IsString()) << line;
        // Zero is allowed here though blocks must be above zero: a run may end before its first
        // block.
        EXPECT_GE(record["blocks_sent"].Number(), 0) << line;
        EXPECT_GE(record["seconds"].Number(), 0) << line;
        EXPECT_EQ(kResults.count(record["result"].String()), 1u) << line;
        // Holds both ways: a completed record must have no reason, and a failed or interrupted one
        // must give it.
        EXPECT_EQ(record["reason"].IsNull(), record["result"].String() == "completed") << line;
        records.push_back(record);
    }
    return records;
}

// Checks only that the lines are JSON, not their fields. A dropped line shifts the positions of
// those after it.
inline std::vector<JsonValue> ParseLines(const std::string& output) {
    std::vector<JsonValue> events;
    for (const std::string& line : Lines(output)) {
        try {
            events.push_back(ParseJson(line));
        } catch (const std::exception& error) {
            ADD_FAILURE() << error.what() << "\n" << line;
        }
    }
    return events;
}

class StationTest : public SettingsFolderTest {
protected:
    StationTest() : SettingsFolderTest("station-e2e") {}

    void SetUp() override {
        // Must come first: it computes folder_ and empties it, so a directory made earlier would
        // be lost. The log is only named here, not created.
        SettingsFolderTest::SetUp();
        std::filesystem::create_directories(folder_ / "dev");
        log_ = folder_ / "station.jsonl";
    }

    // Builds the path without touching the disk; number 2 gives dev/receiver2 in the test's
    // folder.
    std::string LinkPath(int number) const {
        return (folder_ / "dev" / ("receiver" + std::to_string(number))).string();
    }

    // COM<n> is the link of the n-th entry; the map holds nothing else.
    void WritePorts(int count) {
        std::map<int, std::string> links;
        for (int number = 1; number <= count; ++number) {
            links[number] = LinkPath(number);
        }
        // The qualified name is needed because this overload hides the base's. StartReceivers in
        // the base still calls the base version, which maps device paths instead of links.
        SettingsFolderTest::WritePorts(links);
    }

    // The link number is separate from the index in sims_, which follows the order of starting: a
    // first call with link 3 gives sims_[0] behind COM3. The settings are not written here.
    void StartSim(std::vector<std::string> arguments, int linkNumber) {
        arguments.push_back("--link");
        arguments.push_back(LinkPath(linkNumber));
        sims_.push_back(std::make_unique<CSimProcess>(arguments));
    }

    // Zero while the log does not exist yet, so a test may poll it from the start; a line still
    // being written counts too.
    std::size_t RecordCount() const { return Lines(ReadText(log_)).size(); }

    std::filesystem::path log_;
};

struct BenchCase {
    const char* name;
    bool replug;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of the
// struct's raw bytes.
inline void PrintTo(const BenchCase& bench, std::ostream* out) {
    *out << bench.name;
}

// WithParamInterface adds only the parameter; TestWithParam would bring in a second
// ::testing::Test base beside the fixture's.
class StationBenchTest : public StationTest, public ::testing::WithParamInterface<BenchCase> {};
