// Arbitrary lines of a station's log through the reader the station counts on from at start:
// a log is a file anyone may have edited or a crash may have cut, so the reader must never read
// outside the line, recurse without bound or take a line that is no JSON object.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "station/RecordFields.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    const std::optional<RecordFields> fields = ReadRecordFields(line);
    if (!fields) {
        return 0;
    }
    // Whatever it took is an object: it began with '{' after blanks and ended with '}'.
    const std::size_t first = line.find_first_not_of(" \t\r\n");
    const std::size_t last = line.find_last_not_of(" \t\r\n");
    if (first == std::string_view::npos || line[first] != '{' || line[last] != '}') {
        std::abort();
    }
    return 0;
}
