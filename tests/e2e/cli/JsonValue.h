#pragma once
// A strict little JSON reader for the tests: one value per text, the whole grammar (objects,
// arrays, strings with every escape, numbers, true, false, null). It throws on anything that is
// not JSON, so a test that reads velnor's lines also proves that they parse.

#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

struct JsonValue {
    using Object = std::map<std::string, JsonValue>;
    using Array = std::vector<JsonValue>;
    std::variant<std::nullptr_t, bool, double, std::string, std::shared_ptr<Array>,
                 std::shared_ptr<Object>>
        value;

    bool IsNull() const { return std::holds_alternative<std::nullptr_t>(value); }
    bool IsString() const { return std::holds_alternative<std::string>(value); }
    bool IsNumber() const { return std::holds_alternative<double>(value); }
    bool IsBool() const { return std::holds_alternative<bool>(value); }
    bool IsObject() const { return std::holds_alternative<std::shared_ptr<Object>>(value); }
    bool IsArray() const { return std::holds_alternative<std::shared_ptr<Array>>(value); }
    const std::string& String() const { return std::get<std::string>(value); }
    double Number() const { return std::get<double>(value); }
    bool Bool() const { return std::get<bool>(value); }
    const Object& Members() const { return *std::get<std::shared_ptr<Object>>(value); }
    const Array& Items() const { return *std::get<std::shared_ptr<Array>>(value); }
    bool Has(const std::string& key) const { return IsObject() && Members().count(key) != 0; }
    // The member `key`; throws when there is none.
    const JsonValue& operator[](const std::string& key) const;
};

// Throws std::runtime_error naming the offset of the first fault.
JsonValue ParseJson(const std::string& text);
