/*
 * Scans the text once, gathering the characters after each '=' into a token and handing each
 * finished token to TakeField with its position. Values collect in a Working object that starts
 * with the defaults, and reach the caller's LineState only once the field count is right.
 */
#include "serial/LinkSettings.h"

#include <array>
#include <cstdint>
#include <string>

#include "serial/DecimalText.h"

namespace {

constexpr std::uint32_t kDefaultSpeed = 9600;
constexpr std::int32_t kDefaultDataBits = 8;
constexpr int kFieldCount = 4;

struct ParityRow {
    char letter;
    std::uint8_t code;
};

constexpr std::array<ParityRow, 5> kParityTable{{
    {'N', kParityNone},
    {'O', kParityOdd},
    {'E', kParityEven},
    {'M', kParityMark},
    {'S', kParitySpace},
}};

struct StopRow {
    std::string_view text;
    std::uint8_t code;
};

constexpr std::array<StopRow, 3> kStopTable{{
    {"1", kOneStopBit},
    {"1.5", kOne5StopBits},
    {"2", kTwoStopBits},
}};

char UpperCase(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

struct Working {
    std::uint32_t speed = kDefaultSpeed;
    std::int32_t parity = kParityNone;
    std::int32_t dataBits = kDefaultDataBits;
    std::int32_t stop = kOneStopBit;
};

void TakeField(int field, std::string_view token, Working& values) {
    switch (field) {
        case 0:
            if (const auto speed = ReadLeadingDecimal(token)) {
                values.speed = static_cast<std::uint32_t>(*speed);
            }
            break;
        case 1:
            for (const ParityRow& row : kParityTable) {
                // Only the first character counts, so "even" is taken as E; the empty check must
                // precede front().
                if (!token.empty() && UpperCase(token.front()) == row.letter) {
                    values.parity = row.code;
                }
            }
            break;
        case 2:
            if (const auto dataBits = ReadLeadingDecimal(token)) {
                values.dataBits = *dataBits;
            }
            break;
        case 3:
            for (const StopRow& row : kStopTable) {
                if (token == row.text) {
                    values.stop = row.code;
                }
            }
            break;
        default:
            break;  // counted, nothing more
    }
}

}  // namespace

int ParseLinkSettings(std::string_view text, LineState& lineState) {
    Working values;
    bool inValue = false;
    std::string token;
    int fieldCount = 0;
    for (std::size_t k = 0; k < text.size(); ++k) {
        const char c = text[k];
        if (c == ' ') {
            inValue = false;
        }
        // Comes after the blank test, so a blank directly after '=' still enters the token and
        // forms a field of its own.
        if (k > 0 && text[k - 1] == '=') {
            inValue = true;
        }
        if (inValue) {
            token.push_back(c);
        }
        const bool last = k + 1 == text.size();
        // A second blank in a row finds an empty token and counts nothing. The last character
        // closes a field even with an empty token: a text ending in "stop=" still counts that
        // field and keeps one stop bit, while two blanks after the fourth value make a fifth field
        // and the text is refused.
        if ((!token.empty() && c == ' ') || last) {
            TakeField(fieldCount, token, values);
            ++fieldCount;
            token.clear();
        }
    }
    // An empty text never enters the loop and ends here with a count of 0.
    if (fieldCount != kFieldCount) {
        return 0;
    }
    lineState.BaudRate = values.speed;
    lineState.Parity = static_cast<std::uint8_t>(values.parity);
    lineState.ByteSize = static_cast<std::uint8_t>(values.dataBits);
    lineState.StopBits = static_cast<std::uint8_t>(values.stop);
    return 1;
}
