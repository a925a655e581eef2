#include "settings/PortSettings.h"

#include "serial/TerminalText.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <string_view>

#include "serial/ComRange.h"
#include "serial/PortAddress.h"
#include "settings/RegKey.h"
#include "settings/SettingsNames.h"

namespace {

constexpr std::string_view kComPrefix = "COM";
constexpr std::size_t kMostComDigits = 3;
// The longest path the system accepts (PATH_MAX bytes) as UTF-16 text, terminating zero included.
constexpr std::size_t kPathBufferBytes = (4096 + 1) * sizeof(char16_t);

constexpr char kWriteFullPath[] = "write the full device path, such as /dev/ttyUSB0";

struct EntryVerdict {
    int number = 0;      // the COM number of a valid entry
    std::string reason;  // empty: valid
};

bool AllDigits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// Whether the entry's name is COM<n> with n from 1 to 255, written the one way the program
// writes it; the number, or why not.
EntryVerdict CheckName(const std::string& key) {
    const std::string_view name(key);
    const std::string_view digits =
        name.size() > kComPrefix.size() ? name.substr(kComPrefix.size()) : std::string_view();
    if (!AllDigits(digits) || !EqualsIgnoringCase(name.substr(0, kComPrefix.size()), kComPrefix)) {
        return {0, "the name is not COM and a port number; name the entry COM1 to COM255"};
    }
    if (name.substr(0, kComPrefix.size()) != kComPrefix) {
        return {0, "the name is not in capitals; write it as COM" + std::string(digits)};
    }
    const int number = digits.size() > kMostComDigits ? kHighestComNumber + 1
                                                      : std::stoi(key.substr(kComPrefix.size()));
    if (number < kLowestComNumber || number > kHighestComNumber) {
        return {0, "the number is outside 1 to 255; use COM1 to COM255"};
    }
    if (digits.front() == '0') {
        // COM01 beside COM1 would give one port two devices.
        return {0, "the number has a leading zero; write it as COM" + std::to_string(number)};
    }
    return {number, {}};
}

// Why the entry's text cannot be the device path, given how it was read; empty when it can.
std::string PathProblem(long readStatus, const std::string& path) {
    switch (readStatus) {
        case kRegSuccess:
            break;
        case kRegValueTooLarge:
            return "the path is longer than a path can be; " + std::string(kWriteFullPath);
        case kRegValueNotText:
            return "the value is not a text; " + std::string(kWriteFullPath);
        default:
            return "the value cannot be read; " + std::string(kWriteFullPath);
    }
    if (path.empty()) {
        return "the path is empty; " + std::string(kWriteFullPath);
    }
    if (LooksRemote(path)) {
        std::string why;
        return PortAddress::Parse(path, &why) ? std::string() : "the address is not valid: " + why;
    }
    if (path.front() == '~') {
        return "the path is not absolute (~ is not expanded here); " + std::string(kWriteFullPath);
    }
    // A relative path would name a different device depending on the folder the program was
    // started from.
    if (path.front() != '/') {
        return "the path is not absolute; " + std::string(kWriteFullPath);
    }
    return {};
}

// Reads the entries of `key`, the group `group` (such as "Ports"), and of the groups inside it.
// `groupProblem`, when not empty, is why none of the group's entries may be used.
void ReadGroup(CRegKey& key, const std::string& group, const std::string& groupProblem,
               PortSettings& settings) {
    std::vector<std::string> names;
    key.EnumValues(names);
    for (const std::string& name : names) {
        std::string path;
        const long status = key.ReadText(name, path, kPathBufferBytes);
        if (!groupProblem.empty()) {
            settings.skipped.push_back({name, path, groupProblem, group});
            continue;
        }
        const EntryVerdict verdict = CheckName(name);
        std::string reason = verdict.reason.empty() ? PathProblem(status, path) : verdict.reason;
        if (!reason.empty()) {
            settings.skipped.push_back({name, path, std::move(reason), group});
            continue;
        }
        // A remote address is kept in its one spelling (scheme in lower case).
        const std::optional<PortAddress> address = PortAddress::Parse(path);
        settings.entries[verdict.number] = address && address->IsRemote() ? address->Text() : path;
    }

    std::vector<std::string> subKeys;
    key.EnumSubKeys(subKeys);
    for (const std::string& subKey : subKeys) {
        CRegKey inner;
        if (inner.OpenKey(key, subKey) != kRegSuccess) {
            continue;
        }
        const std::string innerGroup = group + "/" + subKey;
        ReadGroup(inner, innerGroup,
                  groupProblem.empty() ? "the entry is in the group [" + innerGroup +
                                             "]; move it into [" + kPortsGroup + "]"
                                       : groupProblem,
                  settings);
    }
}

}  // namespace

PortSettings ReadPortSettings() {
    PortSettings settings;
    CRegKey company;
    const long status = company.OpenKey(RegRoot::CurrentUser, kCompanyKeyPath);
    settings.fileName = company.FileName();
    if (status == kRegBadFormat) {
        // What could be read still says which ports the operator wants.
        settings.readError = "some lines are not valid INI text and were passed over";
    } else if (status != kRegSuccess) {
        settings.readError = company.Refusal().empty() ? "the file cannot be opened for reading"
                                                       : company.Refusal() + ", so it is not read";
        return settings;
    }

    std::vector<std::string> groups;
    company.EnumSubKeys(groups);
    for (const std::string& group : groups) {
        if (!EqualsIgnoringCase(group, kPortsGroup)) {
            continue;
        }
        CRegKey ports;
        const long opened = ports.OpenKey(company, group);
        if (opened != kRegSuccess && opened != kRegBadFormat) {
            continue;
        }
        settings.groupPresent = true;
        ReadGroup(ports, group,
                  group == kPortsGroup ? std::string()
                                       : "the group is named [" + group + "]; write its name as [" +
                                             kPortsGroup + "]",
                  settings);
    }
    return settings;
}

void ApplyPortSettings(const PortSettings& settings, CPortMap& map, std::ostream& warnings,
                       std::string_view noPortLeft) {
    if (!settings.readError.empty()) {
        warnings << kPortsGroup << ": " << PrintableText(settings.fileName) << ": "
                 << settings.readError
                 << (settings.groupPresent ? "; correct the file"
                                           : "; the fixed table of ports is in use")
                 << '\n';
    }
    for (const SkippedPortEntry& entry : settings.skipped) {
        warnings << PrintableText(entry.group) << ": " << PrintableText(entry.key) << '='
                 << PrintableText(entry.value) << " skipped: " << PrintableText(entry.reason)
                 << '\n';
    }
    if (!settings.groupPresent) {
        map.UseFixedTable();
        return;
    }
    map.SetConfigured(settings.entries);
    if (settings.entries.empty()) {
        warnings << kPortsGroup << ": no port is left in " << PrintableText(settings.fileName)
                 << ", so " << noPortLeft
                 << "; correct the entries, or remove the group to use the fixed table of ports\n";
    }
}
