#pragma once
// The values velnor's commands, the station's configuration file and the station window take
// from an operator, read one way and refused in the same words wherever they are given: a wait
// in seconds, a device pattern to watch.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

// The longest wait an option accepts: a day. Longer is a typing error.
inline constexpr std::chrono::milliseconds kLongestWait{24 * 3600 * 1000};

// "1", "0.5", "2.25": whole milliseconds above zero and at most kLongestWait; nothing otherwise.
std::optional<std::chrono::milliseconds> ParseSeconds(const std::string& text);

// Reads the wait `option` (such as "--reply-timeout") was given into `into`; the operator's
// error when `text` is not one, empty when it went in.
std::string ReadSeconds(std::string_view option, const std::string& text,
                        std::chrono::milliseconds& into);

// Empty when `pattern` can be watched (an absolute path pattern, such as
// "/dev/serial/by-id/usb-*"); otherwise what is wrong and what to give.
std::string WatchPatternRefusal(const std::string& pattern);
