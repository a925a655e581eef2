/*
 * Reads one line as a JSON object by recursive descent and returns its top-level members. A single
 * position moves forward through the text: Object reads the members, Value picks a reader by the
 * next character, and Nested checks inner objects and arrays without keeping what they hold. Each
 * reader returns false at the first thing that does not fit, and this ends the whole read, so the
 * position after a failure is of no use.
 */
#include "station/RecordFields.h"

#include <charconv>
#include <cstdint>

namespace {

// Holds a view of the text, not a copy, so the text must outlive the reader. at_ is the next
// unread character and never passes the end, which the subtraction in Hex4 and the substr in Word
// rely on. A reader is good for one call of Object.
class CReader {
public:
    explicit CReader(std::string_view text) : text_(text) {}

    std::optional<RecordFields> Object() {
        RecordFields fields;
        Blanks();
        if (!Take('{')) {
            return std::nullopt;
        }
        Blanks();
        // The empty object is settled here, so that inside the loop a comma must be followed by
        // another member: {"a":1,} fails because String finds a brace where the quote should be.
        if (!Take('}')) {
            do {
                Blanks();
                std::string key;
                if (!String(key)) {
                    return std::nullopt;
                }
                Blanks();
                if (!Take(':')) {
                    return std::nullopt;
                }
                RecordField field;
                // The outer object counts as level 1. An array in it is checked as level 2, so
                // with kDeepest at 16 there can be 15 levels inside the outer one.
                if (!Value(field, 1)) {
                    return std::nullopt;
                }
                // When a key is repeated, the last value wins.
                fields[key] = std::move(field);
                Blanks();
            } while (Take(','));
            if (!Take('}')) {
                return std::nullopt;
            }
        }
        Blanks();
        if (at_ != text_.size()) {
            return std::nullopt;
        }
        return fields;
    }

private:
    // The first character decides the kind; what is no string, nested value or word is tried as a
    // number, which also refuses stray characters. The kind may be set even when the read then
    // fails, so a field counts only if this returns true.
    bool Value(RecordField& field, int depth) {
        Blanks();
        if (at_ >= text_.size()) {
            return false;
        }
        const char c = text_[at_];
        if (c == '"') {
            field.kind = RecordField::Kind::String;
            return String(field.text);
        }
        if (c == '{' || c == '[') {
            field.kind = RecordField::Kind::Nested;
            return Nested(depth + 1);
        }
        if (Word("true")) {
            field.kind = RecordField::Kind::Bool;
            field.flag = true;
            return true;
        }
        if (Word("false")) {
            field.kind = RecordField::Kind::Bool;
            return true;
        }
        if (Word("null")) {
            field.kind = RecordField::Kind::Null;
            return true;
        }
        field.kind = RecordField::Kind::Number;
        return Number(field.number);
    }

    // Called with the position on the opening bracket. The limit bounds the recursion between
    // Value and Nested, so a line of many brackets cannot exhaust the stack.
    bool Nested(int depth) {
        if (depth > kDeepest) {
            return false;
        }
        const bool object = text_[at_] == '{';
        const char close = object ? '}' : ']';
        ++at_;
        Blanks();
        if (Take(close)) {
            return true;
        }
        do {
            Blanks();
            if (object) {
                std::string key;
                if (!String(key)) {
                    return false;
                }
                Blanks();
                if (!Take(':')) {
                    return false;
                }
            }
            // Parsed only to prove that it is well formed and to find its end.
            RecordField ignored;
            if (!Value(ignored, depth)) {
                return false;
            }
            Blanks();
        } while (Take(','));
        return Take(close);
    }

    // Appends to `out`, so callers pass an empty string. A text that ends before the closing quote
    // is refused.
    bool String(std::string& out) {
        if (!Take('"')) {
            return false;
        }
        while (at_ < text_.size()) {
            const char c = text_[at_++];
            if (c == '"') {
                return true;
            }
            // The cast matters where char is signed: a UTF-8 byte such as 0xC3 would be negative
            // there and be refused as a control character.
            if (static_cast<unsigned char>(c) < 0x20) {
                return false;
            }
            if (c != '\\') {
                out += c;
                continue;
            }
            if (at_ >= text_.size()) {
                return false;
            }
            const char escaped = text_[at_++];
            switch (escaped) {
                case '"':
                case '\\':
                case '/':
                    out += escaped;
                    break;
                case 'b':
                    out += '\b';
                    break;
                case 'f':
                    out += '\f';
                    break;
                case 'n':
                    out += '\n';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 't':
                    out += '\t';
                    break;
                case 'u': {
                    std::uint32_t code = 0;
                    if (!Hex4(code)) {
                        return false;
                    }
                    AppendUtf8(code, out);
                    break;
                }
                default:
                    return false;
            }
        }
        return false;
    }

    bool Hex4(std::uint32_t& code) {
        if (text_.size() - at_ < 4) {
            return false;
        }
        const auto [end, error] =
            std::from_chars(text_.data() + at_, text_.data() + at_ + 4, code, 16);
        // All four characters must be hex digits: for "00g1" the conversion stops after two, and
        // the escape is refused.
        if (error != std::errc() || end != text_.data() + at_ + 4) {
            return false;
        }
        at_ += 4;
        return true;
    }

    // Surrogates are kept as they are: a count needs no more.
    static void AppendUtf8(std::uint32_t code, std::string& out) {
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }

    bool Number(double& value) {
        const std::size_t begin = at_;
        if (at_ < text_.size() && text_[at_] == '-') {
            ++at_;
        }
        const std::size_t digits = at_;
        while (at_ < text_.size() && IsNumberCharacter(text_[at_])) {
            ++at_;
        }
        if (at_ == digits) {
            return false;
        }
        // The run of number characters is taken first and must then convert as a whole: "1-2"
        // stops after the 1 and is refused, as is 1e999, which is out of a double's range.
        const auto [end, error] = std::from_chars(text_.data() + begin, text_.data() + at_, value);
        return error == std::errc() && end == text_.data() + at_;
    }

    static bool IsNumberCharacter(char c) {
        return (c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-';
    }

    // Does not look at what follows the word: for "truex" it succeeds, and the caller then fails
    // on the x, where a comma or a closing bracket has to come.
    bool Word(std::string_view word) {
        if (text_.substr(at_, word.size()) != word) {
            return false;
        }
        at_ += word.size();
        return true;
    }

    // Moves only on a match, so a caller can try one character and then another, as the loops do
    // with the comma and the closing bracket.
    bool Take(char c) {
        if (at_ < text_.size() && text_[at_] == c) {
            ++at_;
            return true;
        }
        return false;
    }

    void Blanks() {
        while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t' ||
                                      text_[at_] == '\r' || text_[at_] == '\n')) {
            ++at_;
        }
    }

    std::string_view text_;
    std::size_t at_ = 0;
};

}  // namespace

// The fields hold copies, so the result may outlive the line.
std::optional<RecordFields> ReadRecordFields(std::string_view line) {
    return CReader(line).Object();
}
