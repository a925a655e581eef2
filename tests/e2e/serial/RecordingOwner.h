#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "serial/SerialOwner.h"
#include "serial/SerialPort.h"

// An owner that records what the serial port tells it (and the failure texts a test hands it),
// for tests to wait on and inspect.
class CRecordingOwner : public ISerialOwner {
public:
    struct Notification {
        std::uint32_t byteCount;
        std::int32_t portNumber;
        bool operator==(const Notification&) const = default;
    };

    void PostCommReceived(std::uint32_t byteCount, std::int32_t portNumber) override {
        std::lock_guard<std::mutex> hold(guard);
        notifications.push_back({byteCount, portNumber});
        bytesNotified += byteCount;
        changed.notify_all();
    }

    void PostDeviceLost(std::int32_t portNumber) override {
        std::lock_guard<std::mutex> hold(guard);
        lostPorts.push_back(portNumber);
        changed.notify_all();
    }

    // Keeps a failure text the port reported (Open's configurationFailure, SetBaudRate's
    // result); an empty text is no failure.
    void Record(const std::string& text) {
        if (!text.empty()) {
            std::lock_guard<std::mutex> hold(guard);
            failures.push_back(text);
        }
    }
    // Opens and keeps the failure text; 1 when the device was opened, 0 when not.
    int Opened(const SerialOpenResult& result) {
        Record(result.configurationFailure);
        return result.opened ? 1 : 0;
    }

    std::vector<std::int32_t> LostPorts() {
        std::lock_guard<std::mutex> hold(guard);
        return lostPorts;
    }

    // Waits until notifications for at least byteCount bytes in all have come.
    bool WaitForBytes(std::uint64_t byteCount, std::chrono::milliseconds limit) {
        std::unique_lock<std::mutex> hold(guard);
        return changed.wait_for(hold, limit, [&] { return bytesNotified >= byteCount; });
    }

    // Waits until more than seen notifications have come; returns how many there are then.
    std::size_t WaitForMoreThan(std::size_t seen, std::chrono::milliseconds limit) {
        std::unique_lock<std::mutex> hold(guard);
        changed.wait_for(hold, limit, [&] { return notifications.size() > seen; });
        return notifications.size();
    }

    std::vector<Notification> Notifications() {
        std::lock_guard<std::mutex> hold(guard);
        return notifications;
    }

    std::vector<std::string> Failures() {
        std::lock_guard<std::mutex> hold(guard);
        return failures;
    }

private:
    std::mutex guard;
    std::condition_variable changed;
    std::vector<Notification> notifications;
    std::vector<std::string> failures;
    std::vector<std::int32_t> lostPorts;
    std::uint64_t bytesNotified = 0;
};
