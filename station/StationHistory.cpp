/*
 * Turns the tail of a record log into one row of counts per port, and adds such rows together.
 * ReadStationHistory loads the bytes it may read into memory, splits them at line feeds and hands
 * the lines to CountStationRecord, which checks a record fully before it changes the history, so a
 * refused line leaves no trace in the counts. No state is kept between calls: all results are in
 * the StationHistory being filled.
 */
#include "station/StationHistory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "station/RecordFields.h"
#include "station/StationLogNote.h"
#include "station/StationRecord.h"

namespace {

// The oldest schema a station still reads: every schema up to its own has the fields counted.
constexpr int kOldestSchema = 1;

// A field of another kind counts as absent, so callers need only one null test. The pointer refers
// into `fields` and must not outlive it.
const RecordField* Field(const RecordFields& fields, std::string_view key, RecordField::Kind kind) {
    const auto it = fields.find(key);
    return it != fields.end() && it->second.kind == kind ? &it->second : nullptr;
}

std::string TextOrEmpty(const RecordFields& fields, std::string_view key) {
    const RecordField* field = Field(fields, key, RecordField::Kind::String);
    return field != nullptr ? field->text : std::string();
}

// The reference points into the `ports` vector: a later call that adds a row may move it, so
// finish with one row before asking for the next.
StationPortStatus& PortRow(StationHistory& history, const std::string& port) {
    const auto it = std::find_if(history.ports.begin(), history.ports.end(),
                                 [&](const StationPortStatus& row) { return row.port == port; });
    if (it != history.ports.end()) {
        return *it;
    }
    StationPortStatus row;
    row.port = port;
    row.phase = StationPhase::Stopped;
    history.ports.push_back(std::move(row));
    return history.ports.back();
}

}  // namespace

bool CountStationRecord(const std::string& line, StationHistory& history) {
    const std::optional<RecordFields> fields = ReadRecordFields(line);
    if (!fields) {
        return false;
    }
    const RecordField* schema = Field(*fields, "schema", RecordField::Kind::Number);
    const RecordField* port = Field(*fields, "port", RecordField::Kind::String);
    const RecordField* receiver = Field(*fields, "receiver", RecordField::Kind::Number);
    const RecordField* result = Field(*fields, "result", RecordField::Kind::String);
    // Receiver numbers are bounded before the cast below: 0 or 2e15 is refused here, so a damaged
    // number cannot become the port's highest.
    if (schema == nullptr || schema->number < kOldestSchema ||
        schema->number > kStationRecordSchema || port == nullptr || receiver == nullptr ||
        receiver->number < 1 || receiver->number > 1e15 || result == nullptr) {
        return false;
    }
    // The result word picks both counters at once, which keeps the port's and the board's counts
    // in step. An unknown word returns before PortRow can add an empty row.
    std::uint64_t StationPortStatus::*count = nullptr;
    std::uint64_t StationBoardTally::*tally = nullptr;
    if (result->text == "completed") {
        count = &StationPortStatus::completed;
        tally = &StationBoardTally::completed;
    } else if (result->text == "failed") {
        count = &StationPortStatus::failed;
        tally = &StationBoardTally::failed;
    } else if (result->text == "interrupted") {
        count = &StationPortStatus::interrupted;
        tally = &StationBoardTally::interrupted;
    } else {
        return false;
    }
    StationPortStatus& row = PortRow(history, port->text);
    // The highest number is kept, not the last: receivers 7 then 5 leave 7.
    row.receiver = std::max(row.receiver, static_cast<std::uint64_t>(receiver->number));
    ++(row.*count);
    StationBoardTally& board = row.boards[TextOrEmpty(*fields, "board")];
    // The latest image named wins, and a record without one leaves the known image alone. "-"
    // marks a board for which none is known yet.
    if (const std::string image = TextOrEmpty(*fields, "image"); !image.empty()) {
        board.image = image;
    } else if (board.image.empty()) {
        board.image = "-";
    }
    ++(board.*tally);
    ++history.records;
    return true;
}

StationHistory ReadStationHistory(const std::string& path, std::uintmax_t mostBytes) {
    StationHistory history;
    // O_NONBLOCK lets the open of a FIFO return at once; the file type check below then refuses
    // it.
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
    // With 100 bytes and a bound of 40, reading starts at offset 59 and takes 41 bytes. If byte 59
    // is a line feed, the record at 60 is kept.
    std::string text(static_cast<std::size_t>(size - start), '\0');
    std::size_t got = 0;
    while (got < text.size()) {
        const ssize_t n =
            pread(fd, text.data() + got, text.size() - got, static_cast<off_t>(start + got));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // Nothing has been parsed yet, so a failed read returns an error and no partial counts.
        if (n < 0) {
            history.error = std::strerror(errno);
            close(fd);
            return history;
        }
        // The file became shorter after fstat; the resize below drops the unread zero bytes.
        if (n == 0) {
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    close(fd);
    text.resize(got);

    std::size_t at = 0;
    if (start > 0) {
        // Read from the middle of a record: it begins after the next line end.
        history.cutShort = true;
        const std::size_t end = text.find('\n');
        at = end == std::string::npos ? text.size() : end + 1;
    }
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        const bool whole = end != std::string::npos;
        if (!whole) {
            end = text.size();
        }
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        if (line.find_first_not_of(" \t\r") == std::string::npos) {
            continue;
        }
        // A last line without its end was cut short: no record, whatever it looks like. A note
        // (StationLogNote.h) is no record and no damage either.
        if (!whole || (!CountStationRecord(line, history) && !IsStationLogNote(line))) {
            // `whole` is tested first, so CountStationRecord, which changes `history`, does not
            // run on an unfinished line.
            ++history.unreadable;
        }
    }
    return history;
}

void AddStationCounts(StationPortStatus& total, const StationPortStatus& status) {
    total.completed += status.completed;
    total.failed += status.failed;
    total.interrupted += status.interrupted;
    // A receiver is a number, not a count: 3 and 5 merge to 5, not 8.
    total.receiver = std::max(total.receiver, status.receiver);
    for (const auto& [board, tally] : status.boards) {
        StationBoardTally& sum = total.boards[board];
        // Here the first known image stays, so the order in which rows are added decides which one
        // is shown.
        if (sum.image.empty() || sum.image == "-") {
            sum.image = tally.image;
        }
        sum.completed += tally.completed;
        sum.failed += tally.failed;
        sum.interrupted += tally.interrupted;
    }
}
