#pragma once
// The lines velnor station says to the operator besides its ports' events: what the log it goes
// on from held, a watched device left out, where the metrics are served, the --on-result runs
// it waits for at the end. Text from outside is escaped.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "station/StationHistory.h"

// What the log at `path` held, as read at start: each a line of its own (none when it was
// empty and read whole).
std::vector<std::string> HistoryMessages(const StationHistory& history, const std::string& path);

std::string LeftOutMessage(const std::string& path);
std::string MetricsMessage(const std::string& host, std::uint16_t port);
// `due` runs waited for at the end, all of them at most `bound`.
std::string HookRunsDueMessage(std::size_t due, std::chrono::milliseconds bound);
