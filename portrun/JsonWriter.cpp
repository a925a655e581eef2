/*
 * Builds JSON text by appending to a string that starts with the opening bracket; Text() adds the
 * closing one to a copy, so more can be added afterwards. Field names and string values pass
 * through JsonString, which relies on Utf8SequenceLength to tell which high bytes may be copied as
 * they are. Keys are not checked for repeats.
 */
#include "portrun/JsonWriter.h"

#include <cmath>
#include <cstdio>

// The lead byte settles the length and the range allowed for the second byte; any later bytes need
// only lie in 0x80 to 0xBF.
std::size_t Utf8SequenceLength(std::string_view text, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    // 0xC0 and 0xC1 are left out because they could only begin overlong forms of ASCII characters.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;   // no overlong forms
        high = lead == 0xED ? 0x9F : 0xBF;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        // After 0xF0 a second byte below 0x90 would be overlong; after 0xF4 one above 0x8F would
        // pass U+10FFFF.
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is refused here, before the reads below could run
    // past it.
    if (i + length > text.size()) {
        return 0;
    }
    if (byte(i + 1) < low || byte(i + 1) > high) {
        return 0;
    }
    for (std::size_t k = 2; k < length; ++k) {
        if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) {
            return 0;
        }
    }
    return length;
}

namespace {

void AppendEscape(std::string& out, unsigned value) {
    // The escape takes six characters and the terminator, so eight bytes hold any value of one
    // byte.
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "\\u%04X", value);
    out += buffer;
}

}  // namespace

std::string JsonString(std::string_view text) {
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            const std::size_t length = Utf8SequenceLength(text, i);
            if (length == 0) {
                AppendEscape(out, c);
                ++i;
            } else {
                out.append(text.substr(i, length));
                i += length;
            }
            continue;
        }
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                // JSON demands escapes below 0x20; 0x7F is escaped as well, which keeps the DEL
                // control character out of the output.
                if (c < 0x20 || c == 0x7F) {
                    AppendEscape(out, c);
                } else {
                    out.push_back(static_cast<char>(c));
                }
        }
        ++i;
    }
    out += '"';
    return out;
}

void CJsonObject::Key(std::string_view key) {
    // A length of 1 means just the opening brace is there, so the first field gets no comma before
    // it.
    if (text_.size() > 1) {
        text_ += ',';
    }
    text_ += JsonString(key);
    text_ += ':';
}

CJsonObject& CJsonObject::Add(std::string_view key, std::string_view value) {
    Key(key);
    text_ += JsonString(value);
    return *this;
}

CJsonObject& CJsonObject::Add(std::string_view key, std::int64_t value) {
    Key(key);
    text_ += std::to_string(value);
    return *this;
}

CJsonObject& CJsonObject::Add(std::string_view key, bool value) {
    Key(key);
    text_ += value ? "true" : "false";
    return *this;
}

CJsonObject& CJsonObject::AddFixed(std::string_view key, double value, int decimals) {
    Key(key);
    // JSON has no way to write NaN or infinity, and printf would put words such as "nan" into the
    // line.
    if (!std::isfinite(value)) {
        value = 0;
    }
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    text_ += buffer;
    return *this;
}

CJsonObject& CJsonObject::AddNull(std::string_view key) {
    Key(key);
    text_ += "null";
    return *this;
}

CJsonObject& CJsonObject::AddRaw(std::string_view key, std::string_view json) {
    Key(key);
    text_ += json;
    return *this;
}

CJsonArray& CJsonArray::AddRaw(std::string_view json) {
    // As with an object's fields, the opening bracket alone means that no separator is due yet.
    if (text_.size() > 1) {
        text_ += ',';
    }
    text_ += json;
    return *this;
}
