// The station's record for traceability (schema 2) and the log read back at start: the fields a
// quality engineer reads, the names of the port's place, and the counts that go on from a log
// with damaged, old, newer and cut-short lines and notes that are no records.

#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "JsonValue.h"
#include "cli/options/CommandLine.h"
#include "station/CommandWords.h"
#include "station/StationHistory.h"
#include "station/StationLog.h"
#include "station/StationLogNote.h"
#include "station/StationRecord.h"

namespace {

// Checks the station's records from both ends: what FormatStationRecord and FormatHookFailureNote
// write, and what ReadStationHistory counts when a log is read back. Completed supplies a filled
// record that the formatting tests alter and parse again as JSON, while Line builds log lines by
// hand so that the history tests can damage them. Between the two, the tests cover the inputs that
// feed a record: the names of a device, the tags and the split --on-result command. The last test
// joins writer and reader, appending through CStationLog to a log with a broken end.
StationRecord Completed() {
    StationRecord record;
    record.time = "2026-12-15T14:03:07.125Z";
    record.host = "bench-7";
    record.toolVersion = "6.5.2";
    record.toolCommit = "3a5679e-dirty";
    record.port = "COM1";
    record.receiver = 4;
    record.device = {"/dev/ttyUSB0", "/dev/serial/by-id/usb-X", "", "A12"};
    record.update.phase = PortPhase::Completed;
    record.update.boardCode = "1903";
    record.update.identity = UpdateIdentity{"1903", false, "PV8", 'H', 9600, 615, 79335};
    record.update.block = 615;
    return record;
}

TEST(StationRecordTest, SchemaTwoCarriesWhatTraceabilityAsks) {
    StationRecord record = Completed();
    // Bytes off the line and text from the command line, each read back exactly.
    record.words = {"1903 V2.01\x01\xff\"\\", "BootVer: 1.2\r"};
    // The quotes and the line end in the first value would break the record's single JSON line if
    // they were written unescaped.
    record.tags = {{"operator", "Li \"Wei\"\n"}, {"lot", "L-42"}};
    record.hookFailure = "receiver 3: notify exited with status 1";
    // The text is parsed before it is checked, so the order of the fields and the spelling of
    // escapes are free to change.
    const JsonValue json = ParseJson(FormatStationRecord(record));
    EXPECT_EQ(json["schema"].Number(), 2);
    EXPECT_EQ(json["tool"]["version"].String(), "6.5.2");
    EXPECT_EQ(json["tool"]["commit"].String(), "3a5679e-dirty");
    EXPECT_EQ(json["reply"].String(), "1903 V2.01\x01\xc3\xbf\"\\");
    EXPECT_EQ(json["banner"].String(), "BootVer: 1.2\r");
    ASSERT_EQ(json["tags"].Members().size(), 2u);
    EXPECT_EQ(json["tags"]["operator"].String(), "Li \"Wei\"\n");
    EXPECT_EQ(json["tags"]["lot"].String(), "L-42");
    EXPECT_EQ(json["hook_failure"].String(), "receiver 3: notify exited with status 1");
    // Completed leaves the by-path name empty, so the stable name falls back to the by-id link,
    // and by_path is written as null and not as an empty string.
    EXPECT_EQ(json["stable_port"].String(), "/dev/serial/by-id/usb-X");
    EXPECT_TRUE(json["device"]["by_path"].IsNull());
    // Schema 1's fields stay as they were.
    EXPECT_EQ(json["board"].String(), "1903");
    EXPECT_EQ(json["receiver"].Number(), 4);
    EXPECT_EQ(json["result"].String(), "completed");

    // Nothing heard, no commit, no tags, no failed hook: null, null, {}, null.
    StationRecord bare = Completed();
    // Completed sets no words, tags or hook failure, so clearing the commit is enough to leave
    // every optional field checked below without a value.
    bare.toolCommit.clear();
    const JsonValue empty = ParseJson(FormatStationRecord(bare));
    EXPECT_TRUE(empty["tool"]["commit"].IsNull());
    EXPECT_TRUE(empty["reply"].IsNull());
    EXPECT_TRUE(empty["banner"].IsNull());
    // Tags are the exception to null: without any, the field is still an object, so a reader can
    // go through its members without a special case.
    EXPECT_TRUE(empty["tags"].Members().empty());
    EXPECT_TRUE(empty["hook_failure"].IsNull());
}

// The order of choice is by-path, then by-id, then the plain device node. A by-path link belongs
// to the socket and stays the same when another adapter is plugged in there, while a by-id link
// goes with the adapter.
TEST(StationRecordTest, TheStableNameIsTheSlotWhereThereIsOne) {
    struct Case {
        StationDeviceIdentity device;
        const char* stable;
    };
    const Case kCases[] = {
        {{"/dev/ttyUSB0", "/dev/serial/by-id/a", "/dev/serial/by-path/p", ""},
         "/dev/serial/by-path/p"},
        {{"/dev/ttyUSB0", "/dev/serial/by-id/a", "", ""}, "/dev/serial/by-id/a"},
        {{"/dev/ttyS0", "", "", ""}, "/dev/ttyS0"},
    };
    for (const Case& c : kCases) {
        EXPECT_EQ(StablePortName(c.device), c.stable);
    }
    // Read from the links of a system: the fixture's USB adapter in its socket.
    const std::string root = VELNOR_SYSROOT_DIR;
    // Starts from the real system's view and then turns both roots to the fixture's tree. Both
    // have to be changed before IdentifyDevice is called, or the result would depend on the
    // machine running the test.
    SystemView view = SystemView::Real();
    view.sysfsRoot = root + "/sys";
    view.devRoot = root + "/dev";
    const StationDeviceIdentity usb = IdentifyDevice("/dev/ttyUSB0", view);
    EXPECT_EQ(usb.byPath, "/dev/serial/by-path/pci-0000:00:14.0-usb-0:1:1.0-port0");
    EXPECT_EQ(usb.byId, "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A12BC3DE-if00-port0");
    EXPECT_EQ(usb.usbSerial, "A12BC3DE");
    // A port given by its slot keeps that name.
    const StationDeviceIdentity slot =
        IdentifyDevice("/dev/serial/by-path/pci-0000:00:14.0-usb-0:2:1.0", view);
    // The name given is already a by-path link and comes back unchanged; the by-id name is still
    // found for the same device.
    EXPECT_EQ(slot.byPath, "/dev/serial/by-path/pci-0000:00:14.0-usb-0:2:1.0");
    EXPECT_EQ(slot.byId, "/dev/serial/by-id/usb-Dovrel_GNSS_Receiver_DV1903-0042-if00");
    EXPECT_TRUE(IdentifyDevice("/dev/ttyS0", view).byPath.empty());
}

TEST(StationTagTest, KeysArePlainWordsGivenOnce) {
    // Covers both spellings, --tag X and --tag=X. The key ends at the first equals sign after
    // that, so lot=L-42=b gives the key lot and the value L-42=b, and note= is a valid tag with an
    // empty value.
    const CommandLine good = ParseCommandLine(
        {"station", "--tag", "operator=Li Wei", "--tag=lot=L-42=b", "--tag", "note=", "COM1"});
    ASSERT_EQ(good.error, "");
    EXPECT_EQ(good.station.tags,
              (std::vector<StationTag>{{"operator", "Li Wei"}, {"lot", "L-42=b"}, {"note", ""}}));
    struct Case {
        const char* tag;
        const char* error;
    };
    // Each expected error is only the beginning of the message. The last key has 33 characters,
    // all plain letters, so its length is what is refused.
    const Case kCases[] = {
        {"lot", "--tag takes KEY=VALUE"},
        {"=x", "--tag: a tag needs a key"},
        {"1lot=x", "--tag: the tag key \"1lot\" must start with a letter"},
        {"lot name=x", "--tag: the tag key \"lot name\" may hold only"},
        {"a\x1b[2J=x", "--tag: the tag key"},
        {"abcdefghijabcdefghijabcdefghijabc=x", "--tag: the tag key \"abcdefghij"},
    };
    for (const Case& c : kCases) {
        const CommandLine line = ParseCommandLine({"station", "--tag", c.tag, "COM1"});
        // A search backwards from position 0 can match only at the start, so a result of 0 means
        // that the message begins with the expected text.
        EXPECT_EQ(line.error.rfind(c.error, 0), 0u) << c.tag << " / " << line.error;
    }
    // A repeated key is refused instead of the later value quietly replacing the earlier one, even
    // though both values are well formed.
    EXPECT_EQ(ParseCommandLine({"station", "--tag", "a=1", "--tag", "a=2", "COM1"}).error,
              "--tag: the key \"a\" is given twice");
}

TEST(StationHookOptionTest, TheCommandIsSplitWithoutAShell) {
    struct Case {
        const char* text;
        std::vector<std::string> words;
        const char* error;
    };
    // Quotes and backslashes group characters as in a shell, but nothing is expanded: $HOME,
    // backquotes, | and > are ordinary text. Pieces that touch join into one word, so 'it''s'
    // becomes its, and an escaped blank keeps a b together. A pair of empty quotes is one empty
    // word, whereas blanks alone are an error.
    const Case kCases[] = {
        {"notify", {"notify"}, ""},
        {"  /usr/bin/notify  --to 'qa team'\t-x ",
         {"/usr/bin/notify", "--to", "qa team", "-x"},
         ""},
        {R"(send "a \"b\" \\ c" 'it''s' a\ b)", {"send", R"(a "b" \ c)", "its", "a b"}, ""},
        {"echo $HOME;rm `x` | y > z", {"echo", "$HOME;rm", "`x`", "|", "y", ">", "z"}, ""},
        {"''", {""}, ""},
        {"say 'open", {}, "the command has a ' that is never closed"},
        {"say \"open", {}, "the command has a \" that is never closed"},
        {"end\\", {}, "the command ends with a lone backslash"},
        {"   ", {}, "the command is empty"},
    };
    for (const Case& c : kCases) {
        const CommandWords split = SplitCommandWords(c.text);
        EXPECT_EQ(split.error, c.error) << c.text;
        // The failing cases list no words, so what the splitter leaves behind after an error is
        // not pinned down here.
        if (split.error.empty()) {
            EXPECT_EQ(split.words, c.words) << c.text;
        }
    }
    // The whole option goes through the same splitting: the quoted a b stays one argument, and 2.5
    // seconds become 2500 ms.
    const CommandLine line =
        ParseCommandLine({"station", "--log", "/l", "--on-result", "notify 'a b'",
                          "--on-result-timeout", "2.5", "COM1"});
    ASSERT_EQ(line.error, "");
    EXPECT_EQ(line.station.resultHook, (std::vector<std::string>{"notify", "a b"}));
    EXPECT_EQ(line.station.resultHookWait, std::chrono::milliseconds(2500));
    // The hook is given its record after that has been written, so --on-result without --log is
    // refused while parsing and not when the first update ends.
    EXPECT_EQ(ParseCommandLine({"station", "--on-result", "notify", "COM1"}).error,
              "--on-result runs after each record is written: give --log FILE too");
    EXPECT_EQ(ParseCommandLine({"station", "--log", "/l", "--on-result", "'x", "COM1"}).error,
              "--on-result: the command has a ' that is never closed");
}

// The failures of a port's last --on-result runs, which no record of the port notes, go to the
// log as a note: fields a reader knows from the records, told apart by `kind`, and nothing a
// reader would count as a receiver.
TEST(StationRecordTest, AHookFailureNoteIsToldApartFromARecord) {
    // The record lends the note its host, tool and port, but the time is passed separately:
    // 14:05:00 here against 14:03:07 in Completed, so the check of time shows which of the two is
    // used.
    const std::string note = FormatHookFailureNote(Completed(), "2026-12-15T14:05:00.000Z",
                                                   "receiver 4: notify exited with status 3");
    const JsonValue json = ParseJson(note);
    EXPECT_EQ(json["schema"].Number(), kStationRecordSchema);
    EXPECT_EQ(json["kind"].String(), "hook-failure");
    EXPECT_EQ(json["time"].String(), "2026-12-15T14:05:00.000Z");
    EXPECT_EQ(json["host"].String(), "bench-7");
    EXPECT_EQ(json["tool"]["commit"].String(), "3a5679e-dirty");
    EXPECT_EQ(json["port"].String(), "COM1");
    EXPECT_EQ(json["stable_port"].String(), "/dev/serial/by-id/usb-X");
    EXPECT_EQ(json["hook_failure"].String(), "receiver 4: notify exited with status 3");
    // A note must lack these fields altogether. A null would still make Has return true, and a
    // program that looks for receivers by field name could take the note for one.
    for (const char* recordOnly : {"receiver", "result", "board"}) {
        EXPECT_FALSE(json.Has(recordOnly)) << recordOnly;
    }
    EXPECT_TRUE(IsStationLogNote(note));
    EXPECT_FALSE(IsStationLogNote(FormatStationRecord(Completed())));
    StationHistory history;
    // The note adds no receiver to the history. That it is not taken for damage either is checked
    // with the logs further down.
    EXPECT_FALSE(CountStationRecord(note, history));
}

// Gives each test a log path of its own, made from the pid and the test's name. SetUp does not
// create the file, so a test that has not called Write starts with no log at all; removing a
// missing file in TearDown is no error.
class StationHistoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        path_ = std::filesystem::temp_directory_path() /
                ("velnor-history-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
    }
    void TearDown() override { std::filesystem::remove(path_); }

    void Write(const std::string& text) {
        // Each call replaces the whole log, so the cases of one test do not add up. Binary mode
        // keeps stray bytes and line ends as given.
        std::ofstream(path_, std::ios::binary | std::ios::trunc) << text;
    }

    std::filesystem::path path_;
};

// A record line as a station of either schema wrote it.
std::string Line(int schema, const std::string& port, int receiver, const std::string& board,
                 const std::string& result, const char* image = "\"H\"") {
    // The image goes in as raw JSON, so a caller passes either a quoted string or the bare word
    // null. The line end is part of the result, which lets calls be joined into a log and lets a
    // test cut the end off.
    return "{\"schema\":" + std::to_string(schema) + ",\"port\":\"" + port +
           "\",\"receiver\":" + std::to_string(receiver) + ",\"device\":{\"address\":\"/d\"}" +
           ",\"board\":\"" + board + "\",\"image\":" + image + ",\"sha256\":[\"ab\"]" +
           ",\"result\":\"" + result + "\"}\n";
}

TEST_F(StationHistoryTest, CountsGoOnFromEveryRecordItCanRead) {
    struct Case {
        const char* name;
        std::string log;
        std::uint64_t records;
        std::uint64_t unreadable;
        std::uint64_t com1Receiver;
        std::uint64_t com1Completed;
        std::uint64_t com1Failed;
    };
    // The base for most cases: COM1 has receiver 1 completed and receiver 2 failed, COM2 has
    // receiver 7 interrupted. That makes 3 records, with COM1 at receiver 2, 1 completed and 1
    // failed.
    const std::string both = Line(1, "COM1", 1, "1903", "completed") +
                             Line(2, "COM1", 2, "TM3A", "failed", "null") +
                             Line(2, "COM2", 7, "1903", "interrupted");
    // The five numbers are records, unreadable lines, then COM1's last receiver, its completed and
    // its failed. An unreadable line costs only itself: with damage between receivers 1 and 2,
    // both still count, giving 2, 1, 2, 2, 0. A last record that lacks just its line end counts as
    // unreadable although its JSON is whole, so receiver 3 is not taken and COM1 stays at 2.
    const Case kCases[] = {
        {"schema 1 and 2", both, 3, 0, 2, 1, 1},
        {"blank lines", "\n" + both + "  \n", 3, 0, 2, 1, 1},
        {"a damaged line",
         Line(2, "COM1", 1, "1903", "completed") + "{\"schema\":2,\"po\n" +
             Line(2, "COM1", 2, "1903", "completed"),
         2, 1, 2, 2, 0},
        {"stray bytes", both + "\x01\xff garbage\n", 3, 1, 2, 1, 1},
        {"a newer schema", both + Line(3, "COM1", 9, "1903", "completed"), 3, 1, 2, 1, 1},
        {"no result", both + "{\"schema\":2,\"port\":\"COM1\",\"receiver\":5}\n", 3, 1, 2, 1, 1},
        {"a last line cut short", both + Line(2, "COM1", 3, "1903", "completed").substr(0, 40), 3,
         1, 2, 1, 1},
        {"a last record without its line end",
         both + Line(2, "COM1", 3, "1903", "completed")
                    .substr(0, Line(2, "COM1", 3, "1903", "completed").size() - 1),
         3, 1, 2, 1, 1},
        {"nested too deep",
         both + "{\"schema\":2,\"x\":" + std::string(40, '[') + std::string(40, ']') + "}\n", 3, 1,
         2, 1, 1},
        // Notes are no records and no damage: no receiver is counted, nothing is unreadable.
        {"notes of hook failures and of a kind not known yet",
         both + R"({"schema":2,"kind":"hook-failure","time":"2026-12-15T14:03:07.125Z","host":"h",)"
                R"("port":"COM1","hook_failure":"receiver 9: notify exited with status 3"})"
                "\n{\"schema\":2,\"kind\":\"later\",\"receiver\":12,\"result\":\"completed\"}\n",
         3, 0, 2, 1, 1},
    };
    for (const Case& c : kCases) {
        Write(c.log);
        const StationHistory history = ReadStationHistory(path_.string());
        EXPECT_EQ(history.error, "") << c.name;
        // This flag is about the limit on how much is read, not about a broken last line: the
        // cases that end in one expect false as well.
        EXPECT_FALSE(history.cutShort) << c.name;
        EXPECT_EQ(history.records, c.records) << c.name;
        EXPECT_EQ(history.unreadable, c.unreadable) << c.name;
        // Must stop the test here, because front() on an empty vector is undefined.
        ASSERT_FALSE(history.ports.empty()) << c.name;
        const StationPortStatus& com1 = history.ports.front();
        EXPECT_EQ(com1.port, "COM1") << c.name;
        EXPECT_EQ(com1.receiver, c.com1Receiver) << c.name;
        EXPECT_EQ(com1.completed, c.com1Completed) << c.name;
        EXPECT_EQ(com1.failed, c.com1Failed) << c.name;
    }
    // Per board, with the image an update found (an unknown board got none).
    Write(both);
    const StationHistory history = ReadStationHistory(path_.string());
    ASSERT_EQ(history.ports.size(), 2u);
    EXPECT_EQ(history.ports[0].boards.at("1903").image, "H");
    // The TM3A line was written with a null image, which the history shows as a dash.
    EXPECT_EQ(history.ports[0].boards.at("TM3A").image, "-");
    EXPECT_EQ(history.ports[0].boards.at("TM3A").failed, 1u);
    EXPECT_EQ(history.ports[1].receiver, 7u);
    // An interrupted update has a count of its own and still moves the port's receiver number on,
    // here to 7.
    EXPECT_EQ(history.ports[1].interrupted, 1u);
}

TEST_F(StationHistoryTest, ALargeLogIsReadFromItsEndOnly) {
    std::string log;
    for (int receiver = 1; receiver <= 100; ++receiver) {
        log += Line(2, "COM1", receiver, "1903", "completed");
    }
    Write(log);
    // Measured on receiver 100, whose line is one byte longer than those of 91 to 99. The last ten
    // records therefore take lineSize * 10 - 9 bytes, and the limit with 5 added begins 14 bytes
    // before record 91, inside record 90.
    const std::size_t lineSize = Line(2, "COM1", 100, "1903", "completed").size();
    // The bound falls inside a record: the counts begin at the next whole one.
    const StationHistory history = ReadStationHistory(path_.string(), lineSize * 10 + 5);
    EXPECT_TRUE(history.cutShort);
    // The rest of record 90 at the front of the part read is dropped without being counted as
    // damage, which leaves the ten records 91 to 100.
    EXPECT_EQ(history.unreadable, 0u);
    EXPECT_EQ(history.records, 10u);
    ASSERT_EQ(history.ports.size(), 1u);
    // Only ten records were counted, yet the receiver number is right, because it comes from the
    // number in the last record and not from a count.
    EXPECT_EQ(history.ports[0].receiver, 100u);
    // Exactly at a record's start: that record counts.
    EXPECT_EQ(ReadStationHistory(path_.string(), lineSize * 10).records, 10u);
}

// Nothing calls Write here, so the path does not exist, as at a station's first start. A path that
// exists but cannot be read as a log, here a folder, does give an error.
TEST_F(StationHistoryTest, ALogThatIsNotThereHasNoHistoryAndNoError) {
    const StationHistory none = ReadStationHistory(path_.string());
    EXPECT_EQ(none.error, "");
    EXPECT_EQ(none.records, 0u);
    EXPECT_NE(ReadStationHistory(std::filesystem::temp_directory_path().string()).error, "");
}

// A log cut short in its last line (or edited by hand) does not swallow the next record: that
// record starts a line of its own, and the reader counts it.
TEST_F(StationHistoryTest, ARecordAfterALineCutShortStartsALineOfItsOwn) {
    // The second line stops in the middle and has no line end, so a record appended directly
    // behind it would become part of the broken line.
    Write(Line(2, "COM1", 1, "1903", "completed") + "{\"schema\":2,\"po");
    std::string next = Line(2, "COM1", 2, "1903", "completed");
    next.pop_back();  // Append ends the line
    {
        // The block ends the log's life, so the file is closed before it is read back.
        CStationLog log;
        ASSERT_EQ(log.Open(path_.string()), "");
        ASSERT_EQ(log.Append(next), "");
    }
    const StationHistory history = ReadStationHistory(path_.string());
    // Receivers 1 and 2 are both counted, and the broken line stays in the log as the one
    // unreadable line between them.
    EXPECT_EQ(history.records, 2u);
    EXPECT_EQ(history.unreadable, 1u);
    // A log that ends well is left as it is.
    Write(Line(2, "COM1", 1, "1903", "completed"));
    {
        CStationLog log;
        ASSERT_EQ(log.Open(path_.string()), "");
    }
    // The log was opened but nothing was appended, so an unchanged size shows that opening alone
    // adds no second line end.
    EXPECT_EQ(std::filesystem::file_size(path_), Line(2, "COM1", 1, "1903", "completed").size());
}

}  // namespace
