/*
 * Turns the argument list into a SimCommandLine, driven by a table whose rows pair an option name
 * with the kind of value it takes, the range allowed and a function that stores it. The parser
 * looks up each argument's row, checks the value and calls the row's function. Rules that span
 * several options are checked after the loop, when the order they were given in no longer matters.
 * Failures are reported as text in the result's error field, and the first one found ends the
 * parse.
 */
#include "sim/SimOptions.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <string_view>

#include "sim/SimTexts.h"

namespace {

// None refuses a value, Text takes the string as it stands, even an empty one, and Number must
// pass ReadNumber.
enum class ValueKind { None, Text, Number };

// Limits of the numbers the options take: the smallest value and the largest.
struct NumberRange {
    std::uint64_t min;
    std::uint64_t max;
};

constexpr std::uint64_t kCountMax = std::numeric_limits<std::uint32_t>::max();
constexpr NumberRange kAnyCount{0, kCountMax};
// Options with this range refuse 0, so "--drop-ack 0" is an error.
constexpr NumberRange kPositiveCount{1, kCountMax};
// An image far larger than any receiver's memory is a typing error, not a test.
constexpr NumberRange kImageSize{1, 1ULL << 32};
// Noise and pieces are kept within one reply's order of size.
constexpr NumberRange kNoiseCount{0, 65536};
constexpr NumberRange kLineNoiseCount{0, 16 * 1024 * 1024};
constexpr NumberRange kFloodCount{0, 1000000};
constexpr NumberRange kPieceSize{1, 65536};
constexpr NumberRange kGapMicroseconds{0, 10'000'000};
// The upper end fits in 32 bits, so the cast in the --pace row loses nothing.
constexpr NumberRange kBaud{1, 100'000'000};
// Adapters' latency timers go up to 255 ms; a minute is room for any experiment.
constexpr NumberRange kReplyDelayMilliseconds{0, 60'000};
constexpr NumberRange kAckBurstCount{1, 100000};
constexpr NumberRange kReadGapMilliseconds{0, 10'000};
// 365 days, or 31,536,000,000 ms. That is beyond 32 bits, hence the ULL on the first factor.
constexpr NumberRange kExitMilliseconds{0, 365ULL * 24 * 3600 * 1000};
// Since 0 is refused here, a receiver count of 0 in the final checks means that --receivers was
// not given.
constexpr NumberRange kReceiverCount{1, 1'000'000};
constexpr NumberRange kGapMilliseconds{0, 3'600'000};

// Empty parts are kept, so that the caller can refuse them: "A,,B" gives "A", "" and "B", and an
// empty text gives one empty part. The result therefore has at least one element.
std::vector<std::string> SplitCommas(const std::string& text) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = text.find(',', start);
        // Without a further comma, comma is npos and the count becomes huge; substr cuts it to the
        // end of the text.
        parts.push_back(text.substr(start, comma - start));
        if (comma == std::string::npos) {
            return parts;
        }
        start = comma + 1;
    }
}

struct OptionValue {
    std::string text;
    std::uint64_t number = 0;
};

using ApplyOption = void (*)(SimCommandLine&, const OptionValue&);

// The function is a plain pointer, which lets the table be constexpr; the lambdas in it must
// therefore capture nothing. The range is read for Number rows alone.
struct OptionRow {
    std::string_view name;
    ValueKind kind;
    NumberRange range;
    ApplyOption apply;
};

using Line = SimCommandLine;
using Value = OptionValue;

constexpr NumberRange kNoNumber{0, 0};

// One row per option, in the order the help text gives them.
constexpr OptionRow kOptionTable[] = {
    {"--help", ValueKind::None, kNoNumber, [](Line& l, const Value&) { l.help = true; }},
    {"--version", ValueKind::None, kNoNumber, [](Line& l, const Value&) { l.version = true; }},
    {"--board", ValueKind::Text, kNoNumber,
     [](Line& l, const Value& v) { l.options.boardText = v.text; }},
    {"--board-text", ValueKind::Text, kNoNumber,
     [](Line& l, const Value& v) { l.options.boardText = v.text; }},
    {"--ignore-probes", ValueKind::Number, kAnyCount,
     [](Line& l, const Value& v) { l.options.ignoreProbes = v.number; }},
    {"--banner", ValueKind::None, kNoNumber,
     [](Line& l, const Value&) { l.options.banner = true; }},
    {"--answer-sv", ValueKind::None, kNoNumber,
     [](Line& l, const Value&) { l.options.answerSv = true; }},
    {"--fpga-size", ValueKind::Number, kImageSize,
     [](Line& l, const Value& v) { l.options.fpgaSize = v.number; }},
    {"--pxa-size", ValueKind::Number, kImageSize,
     [](Line& l, const Value& v) { l.options.pxaSize = v.number; }},
    {"--drop-ack", ValueKind::Number, kPositiveCount,
     [](Line& l, const Value& v) { l.options.dropAck = v.number; }},
    {"--no-completion", ValueKind::None, kNoNumber,
     [](Line& l, const Value&) { l.options.noCompletion = true; }},
    {"--ack-burst", ValueKind::Number, kAckBurstCount,
     [](Line& l, const Value& v) { l.options.ackBurst = v.number; }},
    {"--unsplit-replies", ValueKind::None, kNoNumber,
     [](Line& l, const Value&) { l.options.unsplitReplies = true; }},
    {"--stop-reading", ValueKind::None, kNoNumber,
     [](Line& l, const Value&) { l.options.stopReading = true; }},
    {"--read-gap-ms", ValueKind::Number, kReadGapMilliseconds,
     [](Line& l, const Value& v) { l.options.readGap = std::chrono::milliseconds(v.number); }},
    {"--repeat-ss-every", ValueKind::Number, kPositiveCount,
     [](Line& l, const Value& v) { l.options.repeatSsEvery = v.number; }},
    {"--repeat-ss-after", ValueKind::Number, kPositiveCount,
     [](Line& l, const Value& v) { l.options.repeatSsAfter = v.number; }},
    {"--extra-ack-after", ValueKind::Number, kPositiveCount,
     [](Line& l, const Value& v) { l.options.extraAckAfter = v.number; }},
    {"--noise", ValueKind::Number, kNoiseCount,
     [](Line& l, const Value& v) { l.options.noise = v.number; }},
    {"--line-noise", ValueKind::Number, kLineNoiseCount,
     [](Line& l, const Value& v) { l.options.lineNoise = v.number; }},
    {"--flood", ValueKind::Number, kFloodCount,
     [](Line& l, const Value& v) { l.options.flood = v.number; }},
    {"--split", ValueKind::Number, kPieceSize,
     [](Line& l, const Value& v) { l.options.split = v.number; }},
    {"--split-gap-us", ValueKind::Number, kGapMicroseconds,
     [](Line& l, const Value& v) { l.options.splitGap = std::chrono::microseconds(v.number); }},
    {"--pace", ValueKind::Number, kBaud,
     [](Line& l, const Value& v) { l.options.paceBaud = static_cast<std::uint32_t>(v.number); }},
    {"--reply-delay", ValueKind::Number, kReplyDelayMilliseconds,
     [](Line& l, const Value& v) { l.options.replyDelay = std::chrono::milliseconds(v.number); }},
    {"--link", ValueKind::Text, kNoNumber,
     [](Line& l, const Value& v) { l.options.linkPath = v.text; }},
    {"--save", ValueKind::Text, kNoNumber,
     [](Line& l, const Value& v) { l.options.savePrefix = v.text; }},
    {"--exit-after-ms", ValueKind::Number, kExitMilliseconds,
     [](Line& l, const Value& v) { l.options.exitAfter = std::chrono::milliseconds(v.number); }},
    {"--verbose", ValueKind::None, kNoNumber,
     [](Line& l, const Value&) { l.options.verbose = true; }},
    {"--receivers", ValueKind::Number, kReceiverCount,
     [](Line& l, const Value& v) { l.options.receivers = v.number; }},
    {"--boards", ValueKind::Text, kNoNumber,
     [](Line& l, const Value& v) { l.options.boards = SplitCommas(v.text); }},
    {"--gap-ms", ValueKind::Number, kGapMilliseconds,
     [](Line& l, const Value& v) { l.options.receiverGap = std::chrono::milliseconds(v.number); }},
    {"--replug", ValueKind::None, kNoNumber,
     [](Line& l, const Value&) { l.options.replug = true; }},
};

// Names must match exactly, with no abbreviations. The pointer leads into the constant table, so
// it stays valid; null means an unknown option.
const OptionRow* FindOption(std::string_view name) {
    for (const OptionRow& row : kOptionTable) {
        if (row.name == name) {
            return &row;
        }
    }
    return nullptr;
}

// Accepts plain decimal digits with both ends of the range included. from_chars takes no leading
// blank or "+", and no "-" for an unsigned type. Comparing stop with end refuses trailing text:
// "12ms" stops after "12". A number too large for 64 bits comes back as a failure instead of
// wrapping round.
std::optional<std::uint64_t> ReadNumber(const std::string& text, NumberRange range) {
    std::uint64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, failure] = std::from_chars(text.data(), end, value);
    if (text.empty() || failure != std::errc() || stop != end || value < range.min ||
        value > range.max) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

// Every element is read as an option, so the caller must leave out the program name. A repeated
// option overwrites its earlier value. After an error, the options applied before it remain in the
// result.
SimCommandLine ParseSimCommandLine(const std::vector<std::string>& arguments) {
    SimCommandLine line;
    bool boardGiven = false;
    bool boardTextGiven = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        std::string name = argument;
        std::optional<std::string> value;
        // Only the first "=" splits, so "--link=/tmp/a=b" keeps "/tmp/a=b" as its value. "--link="
        // gives an empty value, which is not the same as a missing one.
        if (const std::size_t equals = argument.find('='); equals != std::string::npos) {
            name = argument.substr(0, equals);
            value = argument.substr(equals + 1);
        }
        const OptionRow* row = FindOption(name);
        if (row == nullptr) {
            line.error = std::string(kSimErrorUnknownOption) + argument;
            return line;
        }
        if (row->kind == ValueKind::None) {
            if (value) {
                line.error = std::string(kSimErrorNoValueTaken) + name;
                return line;
            }
            row->apply(line, OptionValue{});
            continue;
        }
        if (!value) {
            if (i + 1 == arguments.size()) {
                line.error = std::string(kSimErrorMissingValue) + name;
                return line;
            }
            // The next argument is taken whatever it looks like: in "--link --verbose" the path
            // becomes "--verbose". Advancing i keeps it from being read as an option too.
            value = arguments[++i];
        }
        if (row->kind == ValueKind::Text) {
            row->apply(line, OptionValue{*value, 0});
        } else {
            const std::optional<std::uint64_t> number = ReadNumber(*value, row->range);
            if (!number) {
                // The message names the limits, as in "--split 0 (1 to 65536)".
                line.error = std::string(kSimErrorBadNumber) + name + " " + *value + " (" +
                             std::to_string(row->range.min) + " to " +
                             std::to_string(row->range.max) + ")";
                return line;
            }
            row->apply(line, OptionValue{{}, *number});
        }
        // Noted by name because the stored text can't tell: "--board-text=" was given although its
        // text is empty.
        boardGiven = boardGiven || name == "--board" || name == "--boards";
        boardTextGiven = boardTextGiven || name == "--board-text";
    }
    // Help and version need no board, so the checks below would wrongly refuse "--help" alone.
    if (line.help || line.version) {
        return line;
    }
    if (boardGiven && boardTextGiven) {
        // --board and --board-text write the same field, so the later would silently replace the
        // earlier.
        line.error = kSimErrorBoardTwice;
    } else if (!boardGiven && !boardTextGiven) {
        line.error = kSimErrorBoardMissing;
    } else if (!line.options.boards.empty() && !line.options.boardText.empty()) {
        // --board and --boards share one flag and pass the first check together; here both fields
        // being filled gives them away.
        line.error = kSimErrorBoardTwice;
    } else if (std::count(line.options.boards.begin(), line.options.boards.end(), "") > 0) {
        // Catches a doubled, leading or trailing comma, as in "A,".
        line.error = kSimErrorEmptyBoard;
    } else if (line.options.replug && line.options.linkPath.empty()) {
        line.error = kSimErrorReplugLink;
    } else if ((line.options.replug || !line.options.boards.empty()) &&
               line.options.receivers == 0) {
        line.error = kSimErrorBenchReceivers;
    }
    // The first board of the list also becomes the single board text: "A,B" gives "A". This must
    // stay after the checks above, which take a filled boardText beside a list as a sign of
    // --board; done earlier, it would make a valid --boards fail.
    if (line.error.empty() && !line.options.boards.empty()) {
        line.options.boardText = line.options.boards.front();
    }
    return line;
}
