#pragma once
// A command's arguments, read in turn, as `velnor update`, `velnor station` and the station window
// take them:
// ports (any argument that does not start with '-', and every argument after "--"), and options
// written "--name=value" or "--name value". Which options there are and which take a value is
// the command's own business; the reader only takes the words apart.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

class CArgumentReader {
public:
    CArgumentReader(const std::vector<std::string>& arguments, std::size_t first);

    // Moves to the next option, adding the ports met on the way to `ports`; false at the end.
    bool NextOption(std::vector<std::string>& ports);

    // The option as written, and its name (what stands before '=').
    const std::string& Argument() const { return arguments_[at_]; }
    const std::string& Name() const { return name_; }

    // For an option without a value: false, with "option NAME takes no value" in `error`, when
    // one was written after '='.
    bool TakesNoValue(std::string& error) const;
    // The option's value: the text after '=', else the next argument (which is then used up).
    // Nothing, with "option NAME needs a value" in `error`, when the line ends first.
    std::optional<std::string> Value(std::string& error);

private:
    const std::vector<std::string>& arguments_;
    std::size_t at_;
    std::size_t next_;
    bool portsOnly_ = false;
    std::string name_;
    std::optional<std::string> value_;
};
