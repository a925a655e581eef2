#include "serial/ports/PortSentence.h"

#include <algorithm>
#include <vector>

namespace port_sentence {

// The pattern with every {name} replaced by its field's value, in one pass (a value that holds
// braces is taken as it is); unknown names stay as written.
std::string Fill(std::string_view pattern, const std::vector<Field>& fields) {
    std::string text;
    std::size_t at = 0;
    while (at < pattern.size()) {
        const std::size_t open = pattern.find('{', at);
        const std::size_t close = open == std::string_view::npos ? open : pattern.find('}', open);
        if (close == std::string_view::npos) {
            text.append(pattern.substr(at));
            break;
        }
        text.append(pattern.substr(at, open - at));
        const std::string_view name = pattern.substr(open + 1, close - open - 1);
        const auto field = std::find_if(fields.begin(), fields.end(),
                                        [name](const Field& f) { return f.first == name; });
        text.append(field != fields.end() ? field->second : pattern.substr(open, close - open + 1));
        at = close + 1;
    }
    return text;
}

std::string ComName(int comNumber) {
    return "COM" + std::to_string(comNumber);
}

std::string PortLabel(const PortReport& report) {
    return ComName(report.comNumber) + " (" + report.resolvedDevice + ")";
}

// A sentence about the port with the usual fields and any more.
std::string PortText(std::string_view pattern, const PortReport& report,
                     std::initializer_list<Field> more) {
    const std::string port = PortLabel(report);
    const std::string com = ComName(report.comNumber);
    std::vector<Field> fields{{"port", port}, {"com", com}};
    fields.insert(fields.end(), more.begin(), more.end());
    return Fill(pattern, fields);
}

}  // namespace port_sentence
