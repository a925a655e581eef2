#include "station/StationHistory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "station/RecordFields.h"
#include "station/StationLogNote.h"
#include "station/StationRecord.h"

namespace {

// The oldest schema a station still reads: every schema up to its own has the fields counted.
constexpr int kOldestSchema = 1;
// The part of a large log before the bound is read in pieces of this size.
constexpr std::size_t kPieceBytes = 1024 * 1024;

const RecordField* Field(const RecordFields& fields, std::string_view key, RecordField::Kind kind) {
    const auto it = fields.find(key);
    return it != fields.end() && it->second.kind == kind ? &it->second : nullptr;
}

std::string TextOrEmpty(const RecordFields& fields, std::string_view key) {
    const RecordField* field = Field(fields, key, RecordField::Kind::String);
    return field != nullptr ? field->text : std::string();
}

// What a record line gives the counts; nothing when the line is no record this station reads.
struct CountedRecord {
    std::string port;
    std::uint64_t receiver = 0;
    std::uint64_t StationPortStatus::*count = nullptr;
    std::uint64_t StationBoardTally::*tally = nullptr;
    std::string board;
    std::string image;
};

std::optional<CountedRecord> ReadCountedRecord(std::string_view line) {
    const std::optional<RecordFields> fields = ReadRecordFields(line);
    if (!fields) {
        return std::nullopt;
    }
    const RecordField* schema = Field(*fields, "schema", RecordField::Kind::Number);
    const RecordField* port = Field(*fields, "port", RecordField::Kind::String);
    const RecordField* receiver = Field(*fields, "receiver", RecordField::Kind::Number);
    const RecordField* result = Field(*fields, "result", RecordField::Kind::String);
    if (schema == nullptr || schema->number < kOldestSchema ||
        schema->number > kStationRecordSchema || port == nullptr || receiver == nullptr ||
        receiver->number < 1 || receiver->number > 1e15 || result == nullptr) {
        return std::nullopt;
    }
    CountedRecord record;
    if (result->text == "completed") {
        record.count = &StationPortStatus::completed;
        record.tally = &StationBoardTally::completed;
    } else if (result->text == "failed") {
        record.count = &StationPortStatus::failed;
        record.tally = &StationBoardTally::failed;
    } else if (result->text == "interrupted") {
        record.count = &StationPortStatus::interrupted;
        record.tally = &StationBoardTally::interrupted;
    } else {
        return std::nullopt;
    }
    record.port = port->text;
    record.receiver = static_cast<std::uint64_t>(receiver->number);
    record.board = TextOrEmpty(*fields, "board");
    record.image = TextOrEmpty(*fields, "image");
    return record;
}

void CountInto(const CountedRecord& record, StationPortStatus& row, StationHistory& history) {
    row.receiver = std::max(row.receiver, record.receiver);
    ++(row.*record.count);
    StationBoardTally& board = row.boards[record.board];
    if (!record.image.empty()) {
        board.image = record.image;
    } else if (board.image.empty()) {
        board.image = "-";
    }
    ++(board.*record.tally);
    ++history.records;
}

StationPortStatus NewRow(const std::string& port) {
    StationPortStatus row;
    row.port = port;
    row.phase = StationPhase::Stopped;
    return row;
}

// The rows of a history being read, found by port name at once: a log whose every record names
// another port (a watch of by-id names) is read in time in proportion to its records.
class CHistoryRows {
public:
    explicit CHistoryRows(StationHistory& history) : history_(history) {}

    bool Count(std::string_view line) {
        const std::optional<CountedRecord> record = ReadCountedRecord(line);
        if (!record) {
            return false;
        }
        const auto [at, fresh] = index_.try_emplace(record->port, history_.ports.size());
        if (fresh) {
            history_.ports.push_back(NewRow(record->port));
        }
        CountInto(*record, history_.ports[at->second], history_);
        return true;
    }

    // A line of the part before the bound: only its receiver number is kept.
    void NoteReceiver(std::string_view line) {
        if (const std::optional<CountedRecord> record = ReadCountedRecord(line)) {
            std::uint64_t& highest = history_.earlierReceivers[record->port];
            highest = std::max(highest, record->receiver);
        }
    }

private:
    StationHistory& history_;
    std::unordered_map<std::string, std::size_t> index_;
};

// Reads [from, to) of `fd` into `text` (replacing it); the error, or empty.
std::string ReadPart(int fd, std::uintmax_t from, std::uintmax_t to, std::string& text) {
    text.assign(static_cast<std::size_t>(to - from), '\0');
    std::size_t got = 0;
    while (got < text.size()) {
        const ssize_t n =
            pread(fd, text.data() + got, text.size() - got, static_cast<off_t>(from + got));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return std::strerror(errno);
        }
        if (n == 0) {
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    text.resize(got);
    return {};
}

bool Blank(std::string_view line) {
    return line.find_first_not_of(" \t\r") == std::string_view::npos;
}

// The receiver numbers of [0, end) of a log, `last` being the rest of the line that reaches
// past `end` (the part counted begins after it). Read in pieces, so that a large log takes no
// more memory than a piece.
std::string NoteEarlierReceivers(int fd, std::uintmax_t end, std::string_view last,
                                 CHistoryRows& rows) {
    std::string piece;
    std::string carried;  // a line begun in the piece before
    for (std::uintmax_t at = 0; at < end; at += kPieceBytes) {
        if (std::string error = ReadPart(fd, at, std::min(end, at + kPieceBytes), piece);
            !error.empty()) {
            return error;
        }
        if (piece.empty()) {
            break;
        }
        std::size_t begin = 0;
        for (std::size_t lineEnd = piece.find('\n'); lineEnd != std::string::npos;
             lineEnd = piece.find('\n', begin)) {
            const std::string_view line(piece.data() + begin, lineEnd - begin);
            if (carried.empty()) {
                rows.NoteReceiver(line);
            } else {
                carried.append(line);
                rows.NoteReceiver(carried);
                carried.clear();
            }
            begin = lineEnd + 1;
        }
        carried.append(piece, begin);
    }
    carried.append(last);
    rows.NoteReceiver(carried);
    return {};
}

}  // namespace

bool CountStationRecord(const std::string& line, StationHistory& history) {
    const std::optional<CountedRecord> record = ReadCountedRecord(line);
    if (!record) {
        return false;
    }
    const auto it =
        std::find_if(history.ports.begin(), history.ports.end(),
                     [&](const StationPortStatus& row) { return row.port == record->port; });
    if (it != history.ports.end()) {
        CountInto(*record, *it, history);
    } else {
        history.ports.push_back(NewRow(record->port));
        CountInto(*record, history.ports.back(), history);
    }
    return true;
}

StationHistory ReadStationHistory(const std::string& path, std::uintmax_t mostBytes) {
    StationHistory history;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        if (errno != ENOENT) {
            history.error = std::strerror(errno);
        }
        return history;
    }
    struct stat file {};
    if (fstat(fd, &file) != 0 || !S_ISREG(file.st_mode)) {
        close(fd);
        history.error = "not a regular file";
        return history;
    }
    const auto size = static_cast<std::uintmax_t>(file.st_size);
    // One byte more than the bound: a record that begins right at the bound is read whole.
    const std::uintmax_t start = size > mostBytes ? size - mostBytes - 1 : 0;
    std::string text;
    if (std::string error = ReadPart(fd, start, size, text); !error.empty()) {
        history.error = std::move(error);
        close(fd);
        return history;
    }

    CHistoryRows rows(history);
    std::size_t at = 0;
    if (start > 0) {
        // Read from the middle of a record: it begins after the next line end. That record and
        // those before it are not counted, but their receiver numbers go on.
        history.cutShort = true;
        const std::size_t end = text.find('\n');
        at = end == std::string::npos ? text.size() : end + 1;
        if (std::string error =
                NoteEarlierReceivers(fd, start, std::string_view(text).substr(0, end), rows);
            !error.empty()) {
            history.error = std::move(error);
            close(fd);
            return history;
        }
    }
    close(fd);
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        const bool whole = end != std::string::npos;
        if (!whole) {
            end = text.size();
        }
        const std::string_view line = std::string_view(text).substr(at, end - at);
        at = end + 1;
        if (Blank(line)) {
            continue;
        }
        // A last line without its end was cut short: no record, whatever it looks like. A note
        // (StationLogNote.h) is no record and no damage either.
        if (!whole || (!rows.Count(line) && !IsStationLogNote(line))) {
            ++history.unreadable;
        }
    }
    return history;
}

void AddStationCounts(StationPortStatus& total, const StationPortStatus& status) {
    total.completed += status.completed;
    total.failed += status.failed;
    total.interrupted += status.interrupted;
    total.receiver = std::max(total.receiver, status.receiver);
    for (const auto& [board, tally] : status.boards) {
        StationBoardTally& sum = total.boards[board];
        if (sum.image.empty() || sum.image == "-") {
            sum.image = tally.image;
        }
        sum.completed += tally.completed;
        sum.failed += tally.failed;
        sum.interrupted += tally.interrupted;
    }
}
