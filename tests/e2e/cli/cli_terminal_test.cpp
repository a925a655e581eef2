// velnor on a terminal, as a person meets it: a pseudo-terminal of a set size, made narrower and
// wider while the lines are redrawn. A line wider than the terminal wraps, and every redraw of
// wrapped lines scrolls the screen.

#include <sys/wait.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "CliFixture.h"
#include "TextPatterns.h"

using namespace std::chrono_literals;

namespace {

// The text of each line as the terminal shows it: escape sequences taken out, carriage returns
// dropped.
std::vector<std::string> ShownLines(const std::string& bytes) {
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\x1b' && i + 1 < bytes.size() && bytes[i + 1] == '[') {
            for (i += 2; i < bytes.size() && (bytes[i] < 0x40 || bytes[i] > 0x7E); ++i) {
            }
            continue;
        }
        if (bytes[i] != '\r') {
            text.push_back(bytes[i]);
        }
    }
    return Lines(text);
}

// Characters, not bytes: a shortened name holds "…".
std::size_t Width(const std::string& line) {
    std::size_t width = 0;
    for (const char c : line) {
        width += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    }
    return width;
}

// The columns a terminal gives `line`: two for each Chinese ideograph (the names below use no
// other wide characters), one for any other character.
std::size_t Columns(const std::string& line) {
    std::size_t columns = 0;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const auto lead = static_cast<unsigned char>(line[i]);
        if ((lead & 0xC0) == 0x80) {
            continue;
        }
        // U+4E00..U+9FFF are three bytes, E4 B8 80 to E9 BF BF.
        columns += lead >= 0xE4 && lead <= 0xE9 ? 2 : 1;
    }
    return columns;
}

// The lines redrawn in place (each starts by clearing its row), as shown.
std::vector<std::string> RedrawnLines(const std::string& bytes) {
    std::vector<std::string> lines;
    for (std::size_t at = bytes.find("\x1b[2K"); at != std::string::npos;
         at = bytes.find("\x1b[2K", at + 1)) {
        const std::size_t end = bytes.find('\n', at);
        const std::vector<std::string> shown =
            ShownLines(bytes.substr(at, end == std::string::npos ? end : end - at));
        lines.push_back(shown.empty() ? std::string() : shown.front());
    }
    return lines;
}

// Messages above the lines may wrap: they stay where they are. The lines redrawn may not.
void ExpectLinesFit(const std::vector<std::string>& lines, std::size_t columns, const char* when) {
    EXPECT_FALSE(lines.empty()) << when;
    for (const std::string& line : lines) {
        EXPECT_LE(Width(line), columns) << when << ": " << line;
    }
}

// The start of the first redraw (the cursor goes up to the first line) at or after `from`.
std::size_t NextRedraw(const std::string& bytes, std::size_t from) {
    for (std::size_t at = bytes.find("\x1b[", from); at != std::string::npos;
         at = bytes.find("\x1b[", at + 1)) {
        std::size_t end = at + 2;
        while (end < bytes.size() && bytes[end] >= '0' && bytes[end] <= '9') {
            ++end;
        }
        if (end < bytes.size() && bytes[end] == 'F') {
            return at;
        }
    }
    return bytes.size();
}

class TerminalTest : public CliTest {
protected:
    void SetUp() override {
        CliTest::SetUp();
        ASSERT_TRUE(terminal_.IsOpen());
        slave_ = ::open(terminal_.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        ASSERT_GE(slave_, 0);
    }
    void TearDown() override {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (slave_ >= 0) {
            ::close(slave_);
        }
        CliTest::TearDown();
    }

    void SetColumns(unsigned short columns) {
        winsize size{};
        size.ws_row = 24;
        size.ws_col = columns;
        ASSERT_EQ(ioctl(terminal_.MasterFd(), TIOCSWINSZ, &size), 0);
    }

    // velnor with standard output and standard error on the terminal.
    void Start(std::vector<std::string> arguments,
               const std::map<std::string, std::string>& more = {}) {
        std::map<std::string, std::string> environment = Environment();
        environment.insert(more.begin(), more.end());
        pid_ = SpawnVelnor(std::move(arguments), environment, slave_, slave_);
    }

    // Reads what velnor shows until `done` holds or it has ended; false when the deadline came
    // first.
    bool ReadUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            if (std::chrono::steady_clock::now() >= deadline) {
                return false;
            }
            const std::vector<std::uint8_t> got = terminal_.ReadFor(50ms);
            shown_.append(got.begin(), got.end());
            int status = 0;
            if (pid_ > 0 && waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                const std::vector<std::uint8_t> rest = terminal_.ReadFor(200ms);
                shown_.append(rest.begin(), rest.end());
            }
        }
        return true;
    }
    bool Ended() const { return pid_ < 0; }
    bool Shows(const std::string& text) const { return shown_.find(text) != std::string::npos; }

    CPseudoTerminal terminal_;
    int slave_ = -1;
    pid_t pid_ = -1;
    int status_ = -1;
    std::string shown_;
};

TEST_F(TerminalTest, LinesFitTheTerminalAndFollowItsWidth) {
    StartReceivers(
        {{"--board", "1903", "--reply-delay", "8"}, {"--board", "1300", "--no-completion"}});
    // A by-id name as long as they come, in a folder of its own.
    const std::filesystem::path link =
        folder_ / "usb-Dovrel_GNSS_Receiver_DV1903-0042-if00-port0-on-the-bench-by-the-window";
    std::filesystem::create_symlink(sims_[0]->DevicePath(), link);
    SetColumns(100);
    Start({"update", "--completion-timeout", "3", link.string(), "COM2"});
    ASSERT_TRUE(ReadUntil([&] { return Shows("%  ") || Ended(); }, 30s)) << shown_;
    ASSERT_FALSE(Ended()) << shown_;

    // Made narrower while the lines are redrawn: the next redraws fit the new width (75 columns
    // still show the whole of the dual-mode update's wait).
    SetColumns(75);
    const std::size_t narrowed = shown_.size();
    ASSERT_TRUE(ReadUntil([&] { return shown_.size() > narrowed + 2000 || Ended(); }, 30s));
    ASSERT_TRUE(ReadUntil(
        [&] { return Shows("waiting for the receiver to finish, up to 3.0 s") || Ended(); }, 30s))
        << shown_;
    EXPECT_TRUE(Shows("waiting for the receiver to finish, up to 3.0 s")) << shown_;
    const std::size_t widened = shown_.size();
    SetColumns(100);
    ASSERT_TRUE(ReadUntil([&] { return Ended(); }, 60s)) << shown_;
    EXPECT_EQ(status_, 1) << shown_;

    ExpectLinesFit(RedrawnLines(shown_.substr(0, narrowed)), 100, "at 100 columns");
    const std::size_t settled = NextRedraw(shown_, narrowed + 1);
    ASSERT_LT(settled, widened) << "no redraw at 75 columns";
    ExpectLinesFit(RedrawnLines(shown_.substr(settled, widened - settled)), 75, "at 75 columns");
    // The end of a dual-mode update is a state of its own, not "100% ... 0.0 s left".
    for (const std::string& line : RedrawnLines(shown_)) {
        if (line.rfind("COM2", 0) == 0) {
            EXPECT_FALSE(line.find("100%") != std::string::npos &&
                         line.find(" left") != std::string::npos)
                << line;
        }
    }

    // The summary fits too: the long name is shortened in the middle, its ends in sight.
    const std::size_t summary = shown_.rfind("PORT  ");
    ASSERT_NE(summary, std::string::npos) << shown_;
    const std::string table = shown_.substr(summary);
    ExpectLinesFit(ShownLines(table), 100, "the summary");
    EXPECT_NE(table.find("…"), std::string::npos) << table;
    EXPECT_NE(table.find("-window  "), std::string::npos) << table;
    EXPECT_NE(table.find("failed: completion-timeout"), std::string::npos) << table;
}

// Terminals as narrow as they come, and a port whose name holds wide characters (an adapter that
// names itself in Chinese, linked in /tmp so that they lead the name): every line redrawn fits
// the terminal, measured in the columns the terminal gives each character, and so does every
// line of the summary, which leaves out the columns that matter least. At 80 columns the
// shortened name keeps two of its wide characters while the receiver is awaited.
TEST_F(TerminalTest, LinesAndSummaryFitNarrowTerminals) {
    for (const unsigned short columns : {40, 60, 80}) {
        SCOPED_TRACE(columns);
        sims_.clear();
        shown_.clear();
        // Three seconds of probes unanswered: the port's line is redrawn while it waits.
        StartReceivers({{"--board", "1903", "--ignore-probes", "10"}, {"--board", "1903"}});
        const std::filesystem::path link =
            "/tmp/接收器接收器接收器-" + std::to_string(getpid()) + "-" + std::to_string(columns);
        std::filesystem::create_symlink(sims_[0]->DevicePath(), link);
        const std::unique_ptr<const std::filesystem::path, void (*)(const std::filesystem::path*)>
            removeLink(&link,
                       [](const std::filesystem::path* path) { std::filesystem::remove(*path); });
        SetColumns(columns);
        Start({"update", link.string(), "COM2"});
        ASSERT_TRUE(ReadUntil([&] { return Ended(); }, 90s)) << shown_;
        EXPECT_EQ(status_, 0) << shown_;

        const std::vector<std::string> redrawn = RedrawnLines(shown_);
        EXPECT_FALSE(redrawn.empty());
        for (const std::string& line : redrawn) {
            EXPECT_LE(Columns(line), columns) << line;
        }
        if (columns == 80) {
            EXPECT_TRUE(std::any_of(redrawn.begin(), redrawn.end(), [](const std::string& line) {
                return line.rfind("/tmp/接收", 0) == 0;
            })) << shown_;
        }
        const std::size_t summary = shown_.rfind("PORT  ");
        ASSERT_NE(summary, std::string::npos) << shown_;
        const std::vector<std::string> table = ShownLines(shown_.substr(summary));
        ASSERT_GE(table.size(), 3u);
        for (const std::string& line : table) {
            EXPECT_LE(Columns(line), columns) << line;
        }
        EXPECT_NE(table[0].find("RESULT"), std::string::npos) << table[0];
        EXPECT_NE(table[1].find("completed"), std::string::npos) << table[1];
        EXPECT_NE(table[2].find("completed"), std::string::npos) << table[2];
    }
}

// velnor station on a terminal: a receiver's end stays on screen with its time, PASS in green and
// FAIL in red, and a failure rings the bell; NO_COLOR takes the colour away, not the words.
TEST_F(TerminalTest, StationSaysPassAndFailInColourAndRingsOnFailure) {
    struct Case {
        const char* name;
        std::map<std::string, std::string> environment;
        bool colour;
    };
    const Case kCases[] = {
        {"colour", {{"TERM", "xterm-256color"}, {"NO_COLOR", ""}}, true},
        {"NO_COLOR", {{"TERM", "xterm-256color"}, {"NO_COLOR", "1"}}, false},
    };
    SetColumns(120);
    for (const Case& c : kCases) {
        // A known board, then one no catalogue knows.
        sims_.clear();
        StartReceivers({{"--receivers", "2", "--gap-ms", "2500", "--boards", "1903,ZZ99"}});
        shown_.clear();
        Start({"station", "COM1"}, c.environment);
        ASSERT_TRUE(ReadUntil([&] { return Shows("unknown-board") || Ended(); }, 60s)) << shown_;
        ASSERT_TRUE(ReadUntil([&] { return Shows("\a") || Ended(); }, 5s)) << shown_;
        kill(pid_, SIGINT);
        ASSERT_TRUE(ReadUntil([&] { return Ended(); }, 20s)) << shown_;
        EXPECT_EQ(status_, 1) << c.name;

        const std::string pass = c.colour ? "\x1b[1;32mPASS\x1b[0m" : "PASS";
        const std::string fail = c.colour ? "\x1b[1;31mFAIL\x1b[0m" : "FAIL";
        EXPECT_TRUE(Shows(pass + " COM1: receiver 1: completed")) << c.name << "\n" << shown_;
        EXPECT_TRUE(Shows(fail + " COM1: receiver 2: ")) << c.name << "\n" << shown_;
        EXPECT_EQ(Shows("\x1b[1;3"), c.colour) << c.name;
        // One bell: the failure's.
        EXPECT_EQ(std::count(shown_.begin(), shown_.end(), '\a'), 1) << c.name;
        const std::vector<std::string> lines = ShownLines(shown_);
        for (const char* word : {"PASS COM1", "FAIL COM1"}) {
            EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                                    [&](const std::string& line) {
                                        return PatternFound(
                                            line, std::string(R"(\d\d:\d\d:\d\d )") + word);
                                    }))
                << c.name << " " << word << "\n"
                << shown_;
        }
    }
}

}  // namespace
