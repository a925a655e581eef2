#pragma once
// The top-level members of one record line, read back: enough of JSON to count what a log
// holds. The whole line must be one JSON object (checked to the end, nested values included, at
// most kDeepest levels); strings come back with their escapes undone (\uXXXX as UTF-8).
//
// Pure; any thread. Anything else (a line cut short, a stray byte) is no record: nothing comes
// back.

#include <map>
#include <optional>
#include <string>
#include <string_view>

struct RecordField {
    enum class Kind { String, Number, Bool, Null, Nested };
    Kind kind = Kind::Null;
    std::string text;   // a string's value
    double number = 0;  // a number's value
    bool flag = false;  // a bool's value
};

using RecordFields = std::map<std::string, RecordField, std::less<>>;

inline constexpr int kDeepest = 16;

std::optional<RecordFields> ReadRecordFields(std::string_view line);
