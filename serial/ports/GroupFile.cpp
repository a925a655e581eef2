/*
 * Scans the group file line by line and returns the first well-formed line whose number is the
 * wanted gid. SplitFields cuts both the colon fields and the member list; its views point into the
 * line buffer, so the entry takes copies.
 */
#include "serial/ports/GroupFile.h"

#include <charconv>
#include <fstream>
#include <string_view>

namespace {

std::vector<std::string_view> SplitFields(std::string_view line, char separator) {
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = line.find(separator, start);
        // Empty fields are kept: "a::5:" gives four fields, the last one empty, and so passes the
        // count check.
        fields.push_back(line.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos) {
            return fields;
        }
        start = end + 1;
    }
}

}  // namespace

std::optional<GroupEntry> FindGroupEntry(const std::string& path, gid_t gid) {
    std::ifstream file(path);
    std::string line;
    while (std::getline(file, line)) {
        const std::vector<std::string_view> fields = SplitFields(line, ':');
        if (fields.size() != 4 || fields[0].empty()) {
            continue;
        }
        unsigned long number = 0;
        const char* end = fields[2].data() + fields[2].size();
        // The number must fill its whole field: "27x" stops at the x and the line is skipped.
        const auto [stop, failure] = std::from_chars(fields[2].data(), end, number);
        if (failure != std::errc() || stop != end || fields[2].empty() || number != gid) {
            continue;
        }
        GroupEntry entry;
        entry.name = std::string(fields[0]);
        entry.gid = gid;
        if (!fields[3].empty()) {
            for (std::string_view member : SplitFields(fields[3], ',')) {
                if (!member.empty()) {
                    entry.members.emplace_back(member);
                }
            }
        }
        return entry;
    }
    return std::nullopt;
}
