/*
 * Walks the command line once, handing out options one at a time and collecting everything else as
 * ports. After NextOption returns true, the caller asks for Value or TakesNoValue before moving
 * on.
 */
#include "portrun/ArgumentReader.h"

CArgumentReader::CArgumentReader(const std::vector<std::string>& arguments, std::size_t first)
    : arguments_(arguments), at_(first), next_(first) {}

bool CArgumentReader::NextOption(std::vector<std::string>& ports) {
    for (; next_ < arguments_.size(); ++next_) {
        const std::string& argument = arguments_[next_];
        if (portsOnly_ || argument.empty() || argument[0] != '-') {
            ports.push_back(argument);
            continue;
        }
        if (argument == "--") {
            portsOnly_ = true;
            continue;
        }
        // at_ stays on the option itself while next_ moves to what may be its value.
        at_ = next_++;
        // "--name=value"; a single-dash option never carries a value.
        const std::size_t equals = argument.find('=');
        // "--wait=5" gives the name "--wait" and the value "5", while "-w=5" stays whole as a
        // name.
        if (argument.rfind("--", 0) != 0 || equals == std::string::npos) {
            name_ = argument;
            value_.reset();
        } else {
            name_ = argument.substr(0, equals);
            value_ = argument.substr(equals + 1);
        }
        return true;
    }
    return false;
}

bool CArgumentReader::TakesNoValue(std::string& error) const {
    if (value_) {
        error = "option " + name_ + " takes no value";
        return false;
    }
    return true;
}

std::optional<std::string> CArgumentReader::Value(std::string& error) {
    if (value_) {
        return value_;
    }
    if (next_ == arguments_.size()) {
        error = "option " + name_ + " needs a value";
        return std::nullopt;
    }
    // Taken even if it starts with '-'; moving next_ past it keeps NextOption from reading it
    // again.
    return arguments_[next_++];
}
