/*
 * Translates the line settings of an open request into the codes LineState holds, with a table for
 * the parity letters.
 */
#include "serial/transport/LinkSettings.h"

#include <array>

namespace {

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

constexpr int kTwoStopBitsAsked = 2;

char UpperCase(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

std::uint8_t ParityCode(char letter) {
    for (const ParityRow& row : kParityTable) {
        // 'e' becomes 'E' and matches the third row; a letter without a row leaves the loop and
        // gives kParityNone.
        if (UpperCase(letter) == row.letter) {
            return row.code;
        }
    }
    return kParityNone;
}

}  // namespace

bool TakeLinkSettings(std::uint32_t baudRate, char parity, int dataBits, int stopBits,
                      LineState& lineState) {
    // Tested before the first assignment, so that a refusal cannot leave lineState half filled.
    if (parity == '\0') {
        return false;
    }
    lineState.baudRate = baudRate;
    lineState.parity = ParityCode(parity);
    // 264 would become 8 here.
    lineState.dataBits = static_cast<std::uint8_t>(dataBits);
    lineState.stopBits = stopBits == kTwoStopBitsAsked ? kTwoStopBits : kOneStopBit;
    return true;
}
