#pragma once
// One JSON object on one line (JSON Lines), built field by field in the order added.
//
// Strings are written as valid JSON whatever their bytes: quotes, backslashes and control
// characters are escaped, well-formed UTF-8 passes through, and a byte that is not part of
// well-formed UTF-8 (a board code read off the line may hold any byte) is written as the
// character of the same number (\u00XX), so a line always parses.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The JSON string literal for `text`, quotes included.
std::string JsonString(std::string_view text);

// The length of the well-formed UTF-8 sequence at text[i] (a byte of 0x80 or more), or 0 when
// there is none (overlong forms, surrogates and numbers above U+10FFFF included).
std::size_t Utf8SequenceLength(std::string_view text, std::size_t i);

class CJsonObject {
public:
    CJsonObject& Add(std::string_view key, std::string_view value);
    CJsonObject& Add(std::string_view key, const char* value) {
        return Add(key, std::string_view(value));
    }
    CJsonObject& Add(std::string_view key, std::int64_t value);
    CJsonObject& Add(std::string_view key, std::uint32_t value) {
        return Add(key, static_cast<std::int64_t>(value));
    }
    CJsonObject& Add(std::string_view key, int value) {
        return Add(key, static_cast<std::int64_t>(value));
    }
    CJsonObject& Add(std::string_view key, bool value);
    // Written with `decimals` digits after the point (no exponent, no NaN: non-finite is 0).
    CJsonObject& AddFixed(std::string_view key, double value, int decimals);
    CJsonObject& AddNull(std::string_view key);
    // `json` must already be JSON text (an object or an array built here).
    CJsonObject& AddRaw(std::string_view key, std::string_view json);

    // "{...}" without a line end.
    std::string Text() const { return text_ + "}"; }

private:
    void Key(std::string_view key);

    std::string text_ = "{";
};

// One JSON array, built item by item in the order added.
class CJsonArray {
public:
    // `json` must already be JSON text.
    CJsonArray& AddRaw(std::string_view json);
    CJsonArray& Add(const CJsonObject& object) { return AddRaw(object.Text()); }

    // "[...]".
    std::string Text() const { return text_ + "]"; }

private:
    std::string text_ = "[";
};
