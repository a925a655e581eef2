#pragma once
// What velnor identify prints for a port: what an update would do with the receiver that
// answered (board, model, image, speed, blocks, bytes, the image's SHA-256), the rest of its
// reply and its boot banner, or why nothing answered. Text from the line is escaped.

#include <chrono>
#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

#include "portrun/PortRunStatus.h"

// A port answered when its receiver reported a board code (known to the catalogue or not).
bool Answered(const PortRunStatus& status);

// Lines for a terminal or a file, the first starting with the port's name.
std::string FormatIdentifyText(const PortRunStatus& status);

// One JSON object on one line (no line end).
std::string FormatIdentifyJson(const PortRunStatus& status);

// The call to switch the receivers off and on while `ports` ports are probed for up to `wait`.
std::string ProbingNotice(std::size_t ports, std::chrono::milliseconds wait);

// Every port's result, in order: text or JSON on `out`, the reason a port did not answer on
// `err`; then, when a Ctrl+C ended the probing, that it was interrupted.
void PrintIdentified(const std::vector<PortRunStatus>& ports, bool json, bool interrupted,
                     std::ostream& out, std::ostream& err);
