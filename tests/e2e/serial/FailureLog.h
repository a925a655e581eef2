#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "serial/FailureTexts.h"
#include "serial/transport/SerialPort.h"

// The failure texts of what a serial port reported (Open's configurationFault, SetBaudRate's
// result), in the operator's words, kept for tests to inspect.
class CFailureLog {
public:
    // Keeps a failure text; an empty text is no failure.
    void Record(const std::string& text) {
        if (!text.empty()) {
            std::lock_guard<std::mutex> hold(guard_);
            texts_.push_back(text);
        }
    }
    void Record(const std::optional<DeviceStepFailure>& failure) {
        if (failure) {
            Record(DescribeDeviceStepFailure(*failure));
        }
    }
    // Keeps Open's failure text; 1 when the device was opened, 0 when not.
    int Opened(const SerialOpenResult& result) {
        Record(result.configurationFault);
        return result.opened ? 1 : 0;
    }
    std::vector<std::string> Texts() {
        std::lock_guard<std::mutex> hold(guard_);
        return texts_;
    }

private:
    std::mutex guard_;
    std::vector<std::string> texts_;
};
