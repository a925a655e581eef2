/*
 * Turns the text of a station's configuration into an ordered list of key and value entries, or
 * into one error that names the file. The reading half looks at the path with stat, reads at most
 * one byte more than the size limit and hands the text to the parsing half, which walks it line by
 * line. Parsing stops at the first fault and drops the entries gathered so far, so a caller gets
 * entries or an error, not both. Values are checked only for being present; their meaning is left
 * to the caller.
 */
#include "settings/StationConfig.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <set>

#include "serial/TerminalText.h"

namespace {

constexpr char kGroup[] = "[Station]";
constexpr char kBlanks[] = " \t\r";

std::string Trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(kBlanks);
    if (first == std::string::npos) {
        return {};
    }
    // A character that is no blank exists here, so the second search cannot fail: for " a b "
    // first is 1, the last is 3, and 3 - 1 + 1 = 3 characters are kept.
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

// The match is exact, so "port" is unknown while "Port" is found. The result points into
// kStationConfigKeys, or is null for a name outside the table.
const StationConfigKey* KeyNamed(const std::string& name) {
    const auto found =
        std::find_if(kStationConfigKeys.begin(), kStationConfigKeys.end(),
                     [&](const StationConfigKey& key) { return name == key.name; });
    return found == kStationConfigKeys.end() ? nullptr : &*found;
}

std::string KeyList() {
    std::string list;
    for (const StationConfigKey& key : kStationConfigKeys) {
        list += (list.empty() ? "" : ", ") + std::string(key.name);
    }
    return list;
}

}  // namespace

// Filled during static initialisation, so a static initialiser elsewhere that parses a
// configuration may still find it empty. The order is the one in which the unknown-key message
// lists the names.
const std::vector<StationConfigKey> kStationConfigKeys = {
    {"Port", true},          {"Watch", true},        {"Firmware", false},
    {"TrustedKey", false},   {"ExpectBoard", true},  {"Log", false},
    {"ReplyTimeout", false}, {"CompletionTimeout", false}, {"Metrics", false},
    {"Tag", true},           {"OnResult", false},    {"OnResultTimeout", false},
};

StationConfig ParseStationConfig(const std::string& text, const std::string& name) {
    StationConfig config;
    const std::string file = PrintableText(name);
    // Works on the config being built, by reference, and returns a copy of it; the entries go
    // first so that no half-read list leaves with an error.
    const auto fault = [&](int line, const std::string& what) {
        config.entries.clear();
        config.error = file + ":" + std::to_string(line) + ": " + what;
        return config;
    };
    if (text.find('\0') != std::string::npos) {
        return fault(1, "the file holds a NUL byte; a station configuration is text");
    }
    std::set<std::string> given;
    bool inGroup = false;
    int number = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        // A last line without a newline gives npos, which the minimum turns into the end of the
        // text; the line is still parsed and at = end + 1 then ends the loop.
        const std::size_t end = std::min(text.find('\n', at), text.size());
        const std::string line = Trimmed(text.substr(at, end - at));
        at = end + 1;
        // Counted before blank and comment lines are skipped, so the number agrees with what an
        // editor shows.
        ++number;
        if (line.empty() || line[0] == '#' || line[0] == ';') {
            continue;
        }
        if (line[0] == '[') {
            if (line != kGroup) {
                return fault(number, "the group " + PrintableText(line) +
                                         " is not a station's; write [Station] above the entries");
            }
            inGroup = true;
            continue;
        }
        const auto equals = line.find('=');
        if (equals == std::string::npos) {
            return fault(number, "\"" + PrintableText(line) +
                                     "\" is no entry; write Key=Value, such as Port=COM1");
        }
        if (!inGroup) {
            return fault(number, "the entry comes before [Station]; write [Station] above it");
        }
        // Only the first '=' splits, so Tag=line=B gives the key Tag and the value line=B.
        StationConfigEntry entry{number, Trimmed(line.substr(0, equals)),
                                 Trimmed(line.substr(equals + 1))};
        const StationConfigKey* key = KeyNamed(entry.key);
        if (key == nullptr) {
            return fault(number, "unknown key " + PrintableText(entry.key) + "; the keys are " +
                                     KeyList());
        }
        // Repeatable keys never enter the set; for the others insert reports false the second time
        // the name comes.
        if (!key->repeatable && !given.insert(entry.key).second) {
            return fault(number, entry.key + " is given twice; keep one of them");
        }
        if (entry.value.empty()) {
            return fault(number, entry.key + " has no value; give one or remove the line");
        }
        config.entries.push_back(std::move(entry));
    }
    return config;
}

StationConfig ReadStationConfig(const std::string& path) {
    StationConfig config;
    const std::string shown = PrintableText(path);
    struct stat status {};
    // stat follows symbolic links, so a link to a regular file is accepted. It comes before the
    // open because opening a named pipe would wait for a writer.
    if (stat(path.c_str(), &status) != 0) {
        config.error = "cannot read " + shown + ": " + std::strerror(errno) +
                       "; give the station's configuration file";
        return config;
    }
    if (!S_ISREG(status.st_mode)) {
        config.error = "cannot read " + shown + ": it is not a regular file";
        return config;
    }
    if (static_cast<std::size_t>(status.st_size) > kLargestStationConfig) {
        config.error = "cannot read " + shown + ": it is larger than " +
                       std::to_string(kLargestStationConfig / 1024) +
                       " KiB, far more than a station's configuration";
        return config;
    }
    std::ifstream in(path, std::ios::binary);
    std::string text;
    // The one byte over the limit reveals growth since stat: a file that fills all 65537 bytes is
    // refused below.
    text.resize(kLargestStationConfig + 1);
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    // A file shorter than the buffer sets eof and fail together, which is the normal case; failing
    // without eof, as when the file did not open, is the error.
    if (in.bad() || (!in && !in.eof())) {
        config.error = "cannot read " + shown + ": " + std::strerror(errno);
        return config;
    }
    text.resize(static_cast<std::size_t>(in.gcount()));
    if (text.size() > kLargestStationConfig) {
        config.error = "cannot read " + shown + ": it grew beyond " +
                       std::to_string(kLargestStationConfig / 1024) + " KiB while read";
        return config;
    }
    return ParseStationConfig(text, path);
}
