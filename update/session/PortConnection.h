#pragma once
// Connecting the session's port, losing its device, and opening it again when the device comes
// back.
//
// A connect that opens the device reports Connected; one that fails reports ConnectFailed, or,
// when the options say so and the device is simply not there, waits for it (DeviceAwaited).
// A device that vanished is looked for at the same address every kReopenPeriod and opened when
// it comes back (Connected{reopened}), as a USB receiver's device does when the receiver is
// switched off and on. Only a stop, or the update's own bounded wait, ends the waiting.
//
// Called on the session's thread only.

#include <chrono>
#include <cstdint>
#include <optional>

#include "update/engine/UpdateEngine.h"
#include "update/session/BoxHold.h"
#include "update/session/DepartureWatch.h"
#include "update/session/ReceiverLine.h"
#include "update/session/UpdateMilestones.h"

struct SessionOptions;

class CPortConnection {
public:
    using Clock = std::chrono::steady_clock;

    // How often a vanished device's address is looked at.
    static constexpr std::chrono::milliseconds kReopenPeriod{200};

    CPortConnection(const SessionOptions& options, CBoxHold& boxes, CUpdateEngine& engine,
                    CReceiverLine& line, CUpdateMilestones& milestones,
                    CDepartureWatch& departure)
        : options_(options),
          boxes_(boxes),
          engine_(engine),
          line_(line),
          milestones_(milestones),
          departure_(departure) {}

    // Opens the port (at start, or by Link).
    void Connect();
    // Break connection, or the session's end: closes the port.
    void Disconnect();
    // The connected port's device went away (`port` is its number): the engine closes it and
    // the list says so; an update ends as DeviceLost, unless it was probing and the device is
    // waited for; the departure watch hears the receiver gone.
    void OnDeviceLost(std::int32_t port);
    // The device vanished: it is looked for from now on at the same address.
    void AwaitDevice();
    // When the vanished device's address is looked at next; none while nothing is awaited.
    std::optional<Clock::time_point> ReopenDue() const { return reopenDue_; }
    // Looks for the awaited device once it is due, and opens it when it is back.
    void TryReopenWhenDue();

private:
    bool DeviceAbsent(const SerialOpenResult& open) const;
    // Opens the port numbered as the engine says, and tells the engine when it is open.
    bool Open();
    void TryReopen();

    const SessionOptions& options_;
    CBoxHold& boxes_;
    CUpdateEngine& engine_;
    CReceiverLine& line_;
    CUpdateMilestones& milestones_;
    CDepartureWatch& departure_;
    std::optional<Clock::time_point> reopenDue_;  // the vanished device is looked for then
};
