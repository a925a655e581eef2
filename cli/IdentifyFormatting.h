#pragma once
// What velnor identify prints for a port: what an update would do with the receiver that
// answered (board, model, image, speed, blocks, bytes, the image's SHA-256), the rest of its
// reply and its boot banner, or why nothing answered. Text from the line is escaped.

#include <string>

#include "portrun/PortRunStatus.h"

// A port answered when its receiver reported a board code (known to the catalogue or not).
bool Answered(const PortRunStatus& status);

// Lines for a terminal or a file, the first starting with the port's name.
std::string FormatIdentifyText(const PortRunStatus& status);

// One JSON object on one line (no line end).
std::string FormatIdentifyJson(const PortRunStatus& status);
