// Low latency through a recording stand-in for the driver's two serial requests.

#include <gtest/gtest.h>

#include <cerrno>
#include <vector>

#include "serial/LowLatency.h"

namespace {

// A driver that answers TIOCGSERIAL with `info` (or getError) and takes TIOCSSERIAL into it (or
// refuses with setError), recording every request.
struct RecordingDriver final : ISerialDriverRequests {
    serial_struct info{};
    int getError = 0;
    int setError = 0;
    int gets = 0;
    // Accepted changes only, in order; a refused one is not added.
    std::vector<serial_struct> sets;

    // Counts the query before it can fail, so failed queries show in gets as well. On an error
    // `out` is left untouched.
    int GetSerial(int, serial_struct& out) override {
        ++gets;
        if (getError != 0) {
            return getError;
        }
        out = info;
        return 0;
    }
    // A refused change is not applied either: in the EPERM row info keeps the flags it had, which
    // the check after Restore relies on.
    int SetSerial(int, const serial_struct& in) override {
        if (setError != 0) {
            return setError;
        }
        sets.push_back(in);
        info = in;
        return 0;
    }
};

constexpr int kFd = 7;
// Flags that have nothing to do with low latency; they must survive both Enable and Restore.
constexpr int kOtherFlags = ASYNC_SKIP_TEST | ASYNC_SPD_HI;

// TIOCSSERIAL takes the whole structure, so these non-zero fields show whether Enable hands back
// what it queried or a structure filled only with flags.
serial_struct AdapterInfo(int flags) {
    serial_struct info{};
    info.type = PORT_16654;
    info.baud_base = 24000000;
    info.close_delay = 50;
    info.flags = flags;
    return info;
}

TEST(LowLatency, EnableAndRestoreChangeOnlyTheOneFlag) {
    struct Case {
        const char* name;
        int flagsBefore;
        int getError;
        int setError;
        LowLatencyOutcome outcome;
        int error;
        // Both counts are totals since the driver was made: 1 and then 2 means one change on
        // Enable and one more on Restore.
        std::size_t setsOnEnable;
        std::size_t setsAfterRestore;
    };
    // When the flag was on beforehand nothing is set, and Restore must leave it on. ENOTTY and
    // EINVAL from the query mean that the device has no such setting, so Error() stays 0; any
    // other failure here is Refused and keeps its code.
    const Case cases[] = {
        {"off: set, then put back", kOtherFlags, 0, 0, LowLatencyOutcome::Set, 0, 1, 2},
        {"on already: left alone", kOtherFlags | ASYNC_LOW_LATENCY, 0, 0,
         LowLatencyOutcome::AlreadyOn, 0, 0, 0},
        {"pseudo-terminal: ENOTTY", 0, ENOTTY, 0, LowLatencyOutcome::NotSupported, 0, 0, 0},
        {"no serial info: EINVAL", 0, EINVAL, 0, LowLatencyOutcome::NotSupported, 0, 0, 0},
        {"query fails", 0, EIO, 0, LowLatencyOutcome::Refused, EIO, 0, 0},
        {"change refused", kOtherFlags, 0, EPERM, LowLatencyOutcome::Refused, EPERM, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingDriver driver;
        driver.info = AdapterInfo(c.flagsBefore);
        driver.getError = c.getError;
        driver.setError = c.setError;
        CLowLatency lowLatency(driver);
        EXPECT_EQ(lowLatency.Enable(kFd), c.outcome);
        EXPECT_EQ(lowLatency.Outcome(), c.outcome);
        EXPECT_EQ(lowLatency.Error(), c.error);
        ASSERT_EQ(driver.sets.size(), c.setsOnEnable);
        if (c.setsOnEnable == 1) {
            const serial_struct& set = driver.sets[0];
            EXPECT_EQ(set.flags, kOtherFlags | ASYNC_LOW_LATENCY);
            EXPECT_EQ(set.baud_base, 24000000);
            EXPECT_EQ(set.close_delay, 50);
            EXPECT_EQ(set.type, PORT_16654);
        }
        // getError and setError are still in force here, so the failing rows also show that
        // Restore reports no error when Enable changed nothing.
        EXPECT_EQ(lowLatency.Restore(kFd), 0);
        ASSERT_EQ(driver.sets.size(), c.setsAfterRestore);
        EXPECT_EQ(driver.info.flags, c.flagsBefore);
        // Restored once: a second Restore (Close after a failed start) asks nothing.
        const int gets = driver.gets;
        EXPECT_EQ(lowLatency.Restore(kFd), 0);
        EXPECT_EQ(driver.gets, gets);
    }
}

TEST(LowLatency, RestoreKeepsWhatChangedMeanwhileAndReportsADeviceGone) {
    RecordingDriver driver;
    driver.info = AdapterInfo(0);
    CLowLatency lowLatency(driver);
    ASSERT_EQ(lowLatency.Enable(kFd), LowLatencyOutcome::Set);
    // Restore has to query again and clear only its own flag; writing back a copy saved by Enable
    // would return the divisor to 0.
    driver.info.custom_divisor = 3;  // changed by the line settings while open
    EXPECT_EQ(lowLatency.Restore(kFd), 0);
    EXPECT_EQ(driver.info.custom_divisor, 3);
    EXPECT_EQ(driver.info.flags & ASYNC_LOW_LATENCY, 0);

    // The same object can be enabled again after a Restore.
    ASSERT_EQ(lowLatency.Enable(kFd), LowLatencyOutcome::Set);
    driver.getError = EIO;  // pulled out while open
    EXPECT_EQ(lowLatency.Restore(kFd), EIO);
    // Even a failed Restore ends the cycle: the outcome returns to NotTried although the flag
    // could not be cleared.
    EXPECT_EQ(lowLatency.Outcome(), LowLatencyOutcome::NotTried);
}

}  // namespace
