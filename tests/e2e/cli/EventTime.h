#pragma once
// The `time` every JSON event of velnor carries: UTC, RFC 3339 with milliseconds, and on each
// port in the order the events happened.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "JsonValue.h"
#include "TextPatterns.h"

inline void ExpectEventTimes(const std::vector<JsonValue>& events) {
    static const std::string kTime = R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)";
    std::map<std::string, std::string> lastOfPort;
    for (const JsonValue& event : events) {
        if (!event.IsObject() || !event["time"].IsString()) {
            ADD_FAILURE() << "an event without a time: " << event["event"].String();
            continue;
        }
        const std::string& time = event["time"].String();
        EXPECT_TRUE(MatchesWhole(time, kTime)) << time;
        // The format sorts as text in time order.
        const std::string port = event["port"].IsString() ? event["port"].String() : "";
        EXPECT_LE(lastOfPort[port], time) << event["event"].String() << " of " << port;
        lastOfPort[port] = time;
    }
}
