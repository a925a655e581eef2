/*
 * Puts a priority before each line of a stream by taking the place of its stream buffer.
 * Characters gather in line_ until a newline, when PassLine chooses the prefix and hands the whole
 * line to the buffer that was there before. The destructor sends an unfinished line and puts that
 * buffer back, so the stream must outlive the object.
 */
#include "cli/output/JournalLines.h"

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

bool BeginsWithPriority(std::string_view line) {
    // The length is tested first, so a line of one or two characters is never indexed past its
    // end. "<3>" counts as a priority; "<8>" and "<12>" do not and get another before them.
    return line.size() >= 3 && line[0] == '<' && line[1] >= '0' && line[1] <= '7' && line[2] == '>';
}

JournalPriority PriorityOf(std::string_view line) {
    if (line.rfind("velnor: error", 0) == 0) {
        return JournalPriority::Error;
    }
    if (line.rfind("velnor: warning", 0) == 0) {
        return JournalPriority::Warning;
    }
    return JournalPriority::Info;
}

}  // namespace

bool IsJournalStream(int fd) {
    const char* named = std::getenv("JOURNAL_STREAM");
    if (named == nullptr) {
        return false;
    }
    char* end = nullptr;
    const unsigned long long device = std::strtoull(named, &end, 10);
    // strtoull leaves `end` where the digits stop, and at the start when there were none. "8:1234"
    // gives device 8 and inode 1234; "8" or ":1234" is refused here.
    if (end == named || *end != ':') {
        return false;
    }
    const char* inodeText = end + 1;
    const unsigned long long inode = std::strtoull(inodeText, &end, 10);
    if (end == inodeText || *end != '\0') {
        return false;
    }
    struct stat status {};
    return fstat(fd, &status) == 0 && static_cast<unsigned long long>(status.st_dev) == device &&
           static_cast<unsigned long long>(status.st_ino) == inode;
}

std::string WithPriority(JournalPriority priority, const std::string& line) {
    return "<" + std::to_string(static_cast<int>(priority)) + ">" + line;
}

CJournalLines::CJournalLines(std::ostream& stream, bool journal) : stream_(stream) {
    if (journal) {
        // What the stream already holds goes out first, ahead of the prefixed lines.
        stream_.flush();
        target_ = stream_.rdbuf(this);
    }
}

CJournalLines::~CJournalLines() {
    if (target_ != nullptr) {
        if (!line_.empty()) {
            line_.push_back('\n');
            PassLine();
        }
        target_->pubsync();
        // rdbuf() clears the stream's state: a write that failed is still a failure after.
        const std::ios_base::iostate state = stream_.rdstate();
        stream_.rdbuf(target_);
        stream_.setstate(state);
    }
}

CJournalLines::int_type CJournalLines::overflow(int_type c) {
    if (traits_type::eq_int_type(c, traits_type::eof())) {
        return traits_type::not_eof(c);
    }
    line_.push_back(traits_type::to_char_type(c));
    // Only a newline can report failure: other characters merely wait in line_.
    if (line_.back() == '\n' && !PassLine()) {
        return traits_type::eof();
    }
    return c;
}

std::streamsize CJournalLines::xsputn(const char* text, std::streamsize count) {
    for (std::streamsize i = 0; i < count; ++i) {
        // Going through overflow splits text at its newlines: "a\nb" passes "a" on and keeps "b".
        if (traits_type::eq_int_type(overflow(traits_type::to_int_type(text[i])),
                                     traits_type::eof())) {
            return i;
        }
    }
    return count;
}

int CJournalLines::sync() {
    // A line is passed on whole: what is flushed before its newline waits for it.
    return target_->pubsync();
}

bool CJournalLines::PassLine() {
    const std::string passed =
        BeginsWithPriority(line_) ? line_ : WithPriority(PriorityOf(line_), line_);
    // Emptied before the write, so a line that fails is not sent again with the next.
    line_.clear();
    // A line the journal did not take whole fails the stream, as a write of it would have.
    return target_->sputn(passed.data(), static_cast<std::streamsize>(passed.size())) ==
           static_cast<std::streamsize>(passed.size());
}
