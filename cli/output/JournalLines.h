#pragma once
// Lines for the systemd journal. A service's standard output and standard error are a stream
// socket to the journal, which says so in JOURNAL_STREAM ("DEVICE:INODE" of that socket). The
// journal keeps its own time for every line, and takes a syslog priority from a "<N>" before
// each: so that `journalctl -p err` finds the failures, every line gets one, and the station
// leaves out its own time stamp.
//
// Threads: the main thread only (the station's output is written there).

#include <ostream>
#include <streambuf>
#include <string>

// The syslog priorities velnor's lines are filed under.
enum class JournalPriority { Error = 3, Warning = 4, Info = 6 };

// True when `fd` is the stream to the journal that JOURNAL_STREAM names: the variable is set and
// its device and inode are those of `fd` (a program started from a service but writing
// elsewhere, to a file or a pipe, keeps its plain lines).
bool IsJournalStream(int fd);

// `line` with its priority before it: "<3>COM1: receiver 4: ...".
std::string WithPriority(JournalPriority priority, const std::string& line);

// While it lives, every line written to `stream` reaches the journal with a priority: a line
// that begins with one ("<3>") keeps it; any other is an error when it begins "velnor: error",
// a warning when it begins "velnor: warning", and news otherwise. Without `journal` it does
// nothing. A line is passed on whole, when its newline comes (or at the end).
class CJournalLines final : public std::streambuf {
public:
    CJournalLines(std::ostream& stream, bool journal);
    ~CJournalLines() override;
    CJournalLines(const CJournalLines&) = delete;
    CJournalLines& operator=(const CJournalLines&) = delete;

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* text, std::streamsize count) override;
    int sync() override;

private:
    bool PassLine();

    std::ostream& stream_;
    std::streambuf* target_ = nullptr;  // the stream's own buffer; null without the journal
    std::string line_;
};
