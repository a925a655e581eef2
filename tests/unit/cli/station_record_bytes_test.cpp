// The receiver's bytes and the operator's tags in the station's record (schema 3): written so
// that every byte reads back, by the rule docs/cli.md gives a reader.

#include <gtest/gtest.h>

#include <string>

#include "JsonValue.h"
#include "station/StationRecord.h"

namespace {

// The documented reading of the reply, the banner and the tags: every \xNN is the byte NN.
std::string ReadBytesBack(const std::string& text) {
    std::string bytes;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text.compare(i, 2, "\\x") == 0 && i + 4 <= text.size()) {
            bytes += static_cast<char>(std::stoi(text.substr(i + 2, 2), nullptr, 16));
            i += 3;
        } else {
            bytes += text[i];
        }
    }
    return bytes;
}

// The receiver's bytes and the operator's tags read back exactly: a byte that is no UTF-8 stays
// apart from the character of the same number, and a backslash from an escape.
TEST(StationRecordTest, BytesThatAreNotUtf8ReadBackExactly) {
    struct Case {
        const char* name;
        std::string bytes;
        std::string written;  // the JSON string's value
    };
    const Case kCases[] = {
        {"a byte 0xFF", "19\xff", "19\\xFF"},
        {"the character U+00FF", "19\xc3\xbf", "19\xc3\xbf"},
        {"text that looks like an escape", "\\xFF", "\\x5CxFF"},
        {"a sequence cut short", "V\xe2\x82", "V\\xE2\\x82"},
        {"an overlong form", "\xc0\xaf", "\\xC0\\xAF"},
        {"a surrogate", "\xed\xa0\x80", "\\xED\\xA0\\x80"},
        {"control characters and four-byte UTF-8", "\x01\r\xf0\x9f\x98\x80",
         "\x01\r\xf0\x9f\x98\x80"},
    };
    for (const Case& c : kCases) {
        StationRecord record;
        record.words = {c.bytes, c.bytes};
        record.tags = {{"lot", c.bytes}};
        const JsonValue json = ParseJson(FormatStationRecord(record));
        for (const std::string& text :
             {json["reply"].String(), json["banner"].String(), json["tags"]["lot"].String()}) {
            EXPECT_EQ(text, c.written) << c.name;
            EXPECT_EQ(ReadBytesBack(text), c.bytes) << c.name;
        }
    }
    StationRecord raw;
    raw.words.reply = "\xff";
    StationRecord character;
    character.words.reply = "\xc3\xbf";
    EXPECT_NE(ParseJson(FormatStationRecord(raw))["reply"].String(),
              ParseJson(FormatStationRecord(character))["reply"].String());
}

}  // namespace
