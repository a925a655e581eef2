#pragma once
// The --verbose lines: one per notable event, on standard error, each with the seconds since the
// simulator started. Disabled, it costs nothing but the check.
//
// One thread only.

#include <string_view>

#include "sim/SimFrameParser.h"

class CSimEventLog {
public:
    explicit CSimEventLog(bool enabled);

    bool Enabled() const { return enabled_; }
    void Note(std::string_view text, std::string_view detail = {});

private:
    bool enabled_;
    SimTime start_;
};
