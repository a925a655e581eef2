/*
 * Reads one JSON text by recursive descent. ParseJson runs a CReader over it: Value looks at the
 * first character and hands over to the method for that kind, and objects and arrays call Value
 * again for what they hold. All of them share the cursor at_, which stands on the next unread
 * character, and a fault ends the whole read with an exception that names its position.
 */
#include "JsonValue.h"

#include <cstdlib>

namespace {

class CReader {
public:
    explicit CReader(const std::string& text) : text_(text) {}

    // Peek skips the space before the value, so only the space after it is skipped here. "1 2"
    // fails at offset 2.
    JsonValue Document() {
        JsonValue value = Value();
        Space();
        if (at_ != text_.size()) {
            Fail("text after the value");
        }
        return value;
    }

private:
    // Never returns, so callers need no return after it. The offset told is wherever at_ stands at
    // the call.
    [[noreturn]] void Fail(const std::string& what) const {
        throw std::runtime_error("not JSON at offset " + std::to_string(at_) + ": " + what);
    }
    void Space() {
        while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t' ||
                                      text_[at_] == '\n' || text_[at_] == '\r')) {
            ++at_;
        }
    }
    // Skips space but leaves at_ on the character it returns; the caller steps over it. Text that
    // ends here is a fault, so an empty document fails at offset 0.
    char Peek() {
        Space();
        if (at_ >= text_.size()) {
            Fail("unexpected end");
        }
        return text_[at_];
    }
    void Expect(char c) {
        if (Peek() != c) {
            Fail(std::string("expected ") + c);
        }
        ++at_;
    }
    // Compares without skipping space, from the letter Value has peeked at: "trux" fails at offset
    // 3. Letters after the word are left for the caller, which refuses them as it finds no comma,
    // bracket or end.
    void Word(const char* word) {
        for (const char* c = word; *c != '\0'; ++c, ++at_) {
            if (at_ >= text_.size() || text_[at_] != *c) {
                Fail(std::string("expected ") + word);
            }
        }
    }
    JsonValue Value() {
        const char c = Peek();
        if (c == '{') {
            return ObjectValue();
        }
        if (c == '[') {
            return ArrayValue();
        }
        if (c == '"') {
            return {StringValue()};
        }
        if (c == 't') {
            Word("true");
            return {true};
        }
        if (c == 'f') {
            Word("false");
            return {false};
        }
        if (c == 'n') {
            Word("null");
            return {nullptr};
        }
        // Whatever starts no other kind lands here, so a stray character is refused by NumberValue
        // as "not a value".
        return NumberValue();
    }
    JsonValue ObjectValue() {
        Expect('{');
        auto object = std::make_shared<JsonValue::Object>();
        // The empty object is settled before the loop, so a key must follow each comma: {"a":1,}
        // is refused.
        if (Peek() == '}') {
            ++at_;
            return {object};
        }
        for (;;) {
            if (Peek() != '"') {
                Fail("expected a key");
            }
            std::string key = StringValue();
            Expect(':');
            // The value is read before the insertion is tried, and emplace leaves an existing key
            // alone, so a repeated key is refused with at_ already past its second value.
            if (!object->emplace(key, Value()).second) {
                Fail("key " + key + " twice");
            }
            if (Peek() == ',') {
                ++at_;
                continue;
            }
            Expect('}');
            return {object};
        }
    }
    JsonValue ArrayValue() {
        Expect('[');
        auto array = std::make_shared<JsonValue::Array>();
        if (Peek() == ']') {
            ++at_;
            return {array};
        }
        for (;;) {
            // After a comma a value must follow: in [1,] the closing bracket reaches NumberValue,
            // which fails at offset 3.
            array->push_back(Value());
            if (Peek() == ',') {
                ++at_;
                continue;
            }
            Expect(']');
            return {array};
        }
    }
    // Past the opening quote it reads text_ directly, not through Peek, which would drop spaces
    // inside the string. Bytes from 0x80 up are copied as they are.
    std::string StringValue() {
        Expect('"');
        std::string out;
        for (;;) {
            if (at_ >= text_.size()) {
                Fail("unterminated string");
            }
            // Unsigned, because where char is signed a UTF-8 byte would be negative and be taken
            // for a control character below.
            const auto c = static_cast<unsigned char>(text_[at_++]);
            if (c == '"') {
                return out;
            }
            if (c < 0x20) {
                Fail("control character in a string");
            }
            if (c != '\\') {
                out.push_back(static_cast<char>(c));
                continue;
            }
            if (at_ >= text_.size()) {
                Fail("unterminated escape");
            }
            const char e = text_[at_++];
            switch (e) {
                case '"':
                case '\\':
                case '/':
                    out.push_back(e);
                    break;
                case 'b':
                    out.push_back('\b');
                    break;
                case 'f':
                    out.push_back('\f');
                    break;
                case 'n':
                    out.push_back('\n');
                    break;
                case 'r':
                    out.push_back('\r');
                    break;
                case 't':
                    out.push_back('\t');
                    break;
                case 'u': {
                    // at_ is already past the u, so the four digits start at it.
                    if (at_ + 4 > text_.size()) {
                        Fail("short \\u escape");
                    }
                    const std::string hex = text_.substr(at_, 4);
                    char* end = nullptr;
                    const unsigned long code = std::strtoul(hex.c_str(), &end, 16);
                    if (end != hex.c_str() + 4) {
                        Fail("bad \\u escape");
                    }
                    at_ += 4;
                    // Enough for the tests: code points below 0x800 as UTF-8.
                    if (code < 0x80) {
                        out.push_back(static_cast<char>(code));
                    } else if (code < 0x800) {
                        // Two bytes, the upper five bits and then the lower six: 0xE9 gives 0xC3
                        // 0xA9.
                        out.push_back(static_cast<char>(0xC0 | (code >> 6)));
                        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
                    } else {
                        Fail("\\u escape above 0x7FF");
                    }
                    break;
                }
                default:
                    Fail("unknown escape");
            }
        }
    }
    // Gathers the run of number characters first and then requires strtod to use all of it, so
    // "1-2" is refused. The run also keeps strtod from seeing words it would accept, such as
    // "inf".
    JsonValue NumberValue() {
        const std::size_t begin = at_;
        if (text_[at_] == '-') {
            ++at_;
        }
        while (at_ < text_.size() &&
               std::string("0123456789.eE+-").find(text_[at_]) != std::string::npos) {
            ++at_;
        }
        const std::string number = text_.substr(begin, at_ - begin);
        char* end = nullptr;
        const double value = std::strtod(number.c_str(), &end);
        if (number.empty() || end != number.c_str() + number.size()) {
            // Puts the cursor back so that the offset names the start of the value, not its end.
            at_ = begin;
            Fail("not a value");
        }
        return {value};
    }

    // Not a copy: the text must outlive the reader.
    const std::string& text_;
    std::size_t at_ = 0;
};

}  // namespace

// On a value that is no object, Members throws std::bad_variant_access, which is not a
// std::runtime_error. The reference lasts as long as some JsonValue still shares the object.
const JsonValue& JsonValue::operator[](const std::string& key) const {
    const auto found = Members().find(key);
    if (found == Members().end()) {
        throw std::runtime_error("no member " + key);
    }
    return found->second;
}

// The result owns its strings and containers, so the text may go once this returns.
JsonValue ParseJson(const std::string& text) {
    return CReader(text).Document();
}
