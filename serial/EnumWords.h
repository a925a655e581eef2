#pragma once
// The words printed for the values of an enumeration, kept as one list in the enumeration's
// order and looked up the same way for every enumeration. Each list is checked against the
// enumeration's last value where it is defined:
//
//   constexpr const char* kPhaseWords[] = {"connecting", "updating", "stopped"};
//   static_assert(std::size(kPhaseWords) == WordCount(Phase::Stopped));
//
// Header-only, and nothing of the serial line: it sits at the bottom so that every layer may
// use it.

#include <cstddef>

// How many words a list needs whose enumeration ends with `last`.
template <typename Enum>
constexpr std::size_t WordCount(Enum last) {
    return static_cast<std::size_t>(last) + 1;
}

// The word for `value`; `otherwise` for a value the list does not reach.
template <typename Enum, typename Word, std::size_t N>
constexpr Word WordFor(Enum value, const Word (&words)[N], Word otherwise) {
    const auto index = static_cast<std::size_t>(value);
    return index < N ? words[index] : otherwise;
}

template <typename Enum, std::size_t N>
constexpr const char* WordFor(Enum value, const char* const (&words)[N]) {
    return WordFor(value, words, "");
}
