/*
 * Formats each event as one line (program name, seconds since construction, text, detail) and
 * hands it to standard error in a single fputs call; 1.5 s shows as "[  1.500000]".
 */
#include "sim/SimEventLog.h"

#include <cstdio>
#include <string>

#include "sim/SimTexts.h"

CSimEventLog::CSimEventLog(bool enabled) : enabled_(enabled), start_(SimClock::now()) {}

void CSimEventLog::Note(std::string_view text, std::string_view detail) {
    if (!enabled_) {
        return;
    }
    const std::chrono::duration<double> elapsed = SimClock::now() - start_;
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "[%10.6f] ", elapsed.count());
    std::string line = std::string(kSimProgramName) + ": " + stamp;
    line.append(text);
    line.append(detail);
    line.push_back('\n');
    std::fputs(line.c_str(), stderr);
}
