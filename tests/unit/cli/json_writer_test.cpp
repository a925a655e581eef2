// The JSON writer: every string comes out as valid JSON, whatever its bytes.

#include <gtest/gtest.h>

#include "JsonValue.h"
#include "portrun/JsonWriter.h"

namespace {

// Writes values through JsonString and CJsonObject, compares the text byte for byte, then reads it
// back with ParseJson. The read-back shows that an expected escape also means the intended
// characters to a reader.
TEST(JsonWriterTest, StringEscaping) {
    struct Case {
        const char* name;
        // A std::string built with an explicit length, since a plain literal would end at the NUL
        // in "a\0b".
        std::string text;
        const char* json;
        std::string readBack;  // what a JSON reader gets back
    };
    const Case kCases[] = {
        {"plain", "COM1", R"("COM1")", "COM1"},
        {"quote and backslash", R"(a"b\c)", R"("a\"b\\c")", R"(a"b\c)"},
        {"line ends and tab", "a\r\nb\tc", R"("a\r\nb\tc")", "a\r\nb\tc"},
        {"other control bytes", std::string("\x01\x1f\x7f", 3), R"("\u0001\u001F\u007F")",
         std::string("\x01\x1f\x7f", 3)},
        {"NUL inside", std::string("a\0b", 3), R"("a\u0000b")", std::string("a\0b", 3)},
        {"well-formed UTF-8 passes", "错误 é", "\"错误 é\"", "错误 é"},
        // Bytes off the line that are not UTF-8 become the character of the same number.
        {"lone high byte", "19\xff", R"("19\u00FF")", "19\xc3\xbf"},
        {"cut sequence", "\xe9\x94", R"("\u00E9\u0094")", "\xc3\xa9\xc2\x94"},
        {"overlong form", "\xc0\xaf", R"("\u00C0\u00AF")", "\xc3\x80\xc2\xaf"},
        {"surrogate", "\xed\xa0\x80", R"("\u00ED\u00A0\u0080")", "\xc3\xad\xc2\xa0\xc2\x80"},
        {"empty", "", R"("")", ""},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::string json = JsonString(c.text);
        EXPECT_EQ(json, c.json);
        EXPECT_EQ(ParseJson(json).String(), c.readBack);
    }
}

TEST(JsonWriterTest, ObjectKeepsFieldOrderAndTypes) {
    CJsonObject inner;
    inner.Add("a", 1);
    CJsonObject object;
    // AddFixed rounds to the given decimals, so 12.3456 with 3 gives 12.346; infinity, which JSON
    // cannot express, comes out as 0.0. AddRaw puts its text in unquoted, so it must already be
    // JSON.
    object.Add("port", "COM\"1")
        .Add("block", std::uint32_t{4294967295u})
        .Add("negative", -3)
        .Add("normalised", true)
        .AddFixed("seconds", 12.3456, 3)
        .AddFixed("infinite", 1.0 / 0.0, 1)
        .AddNull("reason")
        .AddRaw("ports", "[" + inner.Text() + "]");
    EXPECT_EQ(object.Text(),
              R"({"port":"COM\"1","block":4294967295,"negative":-3,"normalised":true,)"
              R"("seconds":12.346,"infinite":0.0,"reason":null,"ports":[{"a":1}]})");
    const JsonValue value = ParseJson(object.Text());
    EXPECT_EQ(value["block"].Number(), 4294967295.0);
    EXPECT_EQ(value["ports"].Items()[0]["a"].Number(), 1);
    EXPECT_EQ(CJsonObject().Text(), "{}");
}

}  // namespace
