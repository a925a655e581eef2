// The station's log file held by one station, and followed when it is moved away: a second open
// of a log in use is refused and names its holder; a log renamed or removed while the station
// runs is opened anew at its path, said once, and no record goes into the file that moved.

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "station/LogLock.h"
#include "station/StationLog.h"

namespace {

class StationLogFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = std::filesystem::temp_directory_path() /
                  ("velnor-station-log-" + std::to_string(::getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
        path_ = folder_ / "station.jsonl";
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    static std::string Text(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    std::filesystem::path folder_;
    std::filesystem::path path_;
};

std::string OwnName() {
    std::ifstream comm("/proc/self/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

// A second station on the log (another open of the same file, by any name) is refused while the
// first holds it, and told who holds it; once the first has closed it, it opens.
TEST_F(StationLogFileTest, ALogInUseIsRefusedAndNamesItsHolder) {
    const std::filesystem::path linked = folder_ / "same.jsonl";
    {
        CStationLog first;
        ASSERT_EQ(first.Open(path_.string()), "");
        EXPECT_FALSE(first.HeldElsewhere());
        std::filesystem::create_hard_link(path_, linked);
        const std::string holder = OwnName() + " (pid " + std::to_string(::getpid()) + ")";
        for (const std::filesystem::path& name : {path_, linked}) {
            CStationLog second;
            EXPECT_EQ(second.Open(name.string()), "in use by another station: " + holder) << name;
            EXPECT_TRUE(second.HeldElsewhere());
            EXPECT_FALSE(second.IsOpen());
        }
        EXPECT_TRUE(first.IsOpenAt(linked.string()));
        EXPECT_EQ(first.Append("{\"receiver\":1}"), "");
        CStationLog other;
        EXPECT_EQ(other.Open((folder_ / "other.jsonl").string()), "");  // another file is free
    }
    CStationLog after;
    EXPECT_EQ(after.Open(linked.string()), "");
}

// The holder as /proc/locks shows it: a flock on the file's device and inode, not a waiter's
// line nor another file's; a holder whose pid cannot be seen from here is not named.
TEST_F(StationLogFileTest, TheHolderIsReadFromTheLockTable) {
    const std::filesystem::path proc = folder_ / "proc";
    std::filesystem::create_directories(proc / "4242");
    std::ofstream(proc / "4242" / "comm") << "velnor\n";
    const dev_t device = makedev(0x08, 0x12);
    struct Case {
        const char* name;
        const char* locks;
        const char* holder;
    };
    const Case kCases[] = {
        {"the flock of the file", "1: FLOCK  ADVISORY  WRITE 4242 08:12:777 0 EOF\n",
         "velnor (pid 4242)"},
        {"after other locks",
         "1: POSIX  ADVISORY  WRITE 17 08:12:777 0 EOF\n"
         "2: FLOCK  ADVISORY  WRITE 17 08:12:778 0 EOF\n"
         "3: -> FLOCK  ADVISORY  WRITE 99 08:12:777 0 EOF\n"
         "3: FLOCK  ADVISORY  WRITE 4242 08:12:777 0 EOF\n",
         "velnor (pid 4242)"},
        {"a program whose name cannot be read", "1: FLOCK  ADVISORY  WRITE 51 08:12:777 0 EOF\n",
         "pid 51"},
        {"another pid namespace's", "1: FLOCK  ADVISORY  WRITE 0 08:12:777 0 EOF\n", ""},
        {"none", "", ""},
    };
    for (const Case& c : kCases) {
        std::ofstream(proc / "locks", std::ios::trunc) << c.locks;
        EXPECT_EQ(LogLockHolder(device, 777, proc.string()), c.holder) << c.name;
    }
}

// Moved away (logrotate renames it, a person removes it): the next record goes into a new file
// at the path, said once; FollowPath (SIGHUP) does it before any record. The file that moved
// keeps what it had and gets nothing more.
TEST_F(StationLogFileTest, ALogMovedAwayIsOpenedAnewAtItsPath) {
    CStationLog log;
    ASSERT_EQ(log.Open(path_.string()), "");
    ASSERT_EQ(log.Append("{\"receiver\":1}"), "");
    EXPECT_TRUE(log.TakeNotices().empty());

    const std::filesystem::path rotated = folder_ / "station.jsonl.1";
    std::filesystem::rename(path_, rotated);
    ASSERT_EQ(log.Append("{\"receiver\":2}"), "");
    ASSERT_EQ(log.Append("{\"receiver\":3}"), "");
    EXPECT_EQ(Text(rotated), "{\"receiver\":1}\n");
    EXPECT_EQ(Text(path_), "{\"receiver\":2}\n{\"receiver\":3}\n");
    EXPECT_EQ(log.TakeNotices(),
              std::vector<std::string>{"the log " + path_.string() +
                                       " was moved or removed: the records go on in a new file "
                                       "by that name"});
    // The new file is held as the first was.
    CStationLog second;
    EXPECT_TRUE(!second.Open(path_.string()).empty() && second.HeldElsewhere());

    std::filesystem::remove(path_);
    log.FollowPath();
    EXPECT_TRUE(std::filesystem::exists(path_));
    EXPECT_EQ(log.TakeNotices().size(), 1u);
    ASSERT_EQ(log.Append("{\"receiver\":4}"), "");
    EXPECT_EQ(Text(path_), "{\"receiver\":4}\n");
    EXPECT_TRUE(log.TakeNotices().empty());
}

// A path that cannot be opened anew (something else stands there now): the records go on in the
// file that moved, nothing is lost, and that is said once, not at every record.
TEST_F(StationLogFileTest, ALogThatCannotBeOpenedAnewKeepsTheFileThatMoved) {
    CStationLog log;
    ASSERT_EQ(log.Open(path_.string()), "");
    const std::filesystem::path rotated = folder_ / "station.jsonl.1";
    std::filesystem::rename(path_, rotated);
    std::filesystem::create_directory(path_);
    ASSERT_EQ(log.Append("{\"receiver\":1}"), "");
    ASSERT_EQ(log.Append("{\"receiver\":2}"), "");
    EXPECT_EQ(Text(rotated), "{\"receiver\":1}\n{\"receiver\":2}\n");
    const std::vector<std::string> notices = log.TakeNotices();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0], "the log " + path_.string() +
                              " was moved or removed, and cannot be opened anew: Is a directory; "
                              "the records go on in the file that was moved");
    // Once the path can be used again, the records follow it.
    std::filesystem::remove(path_);
    ASSERT_EQ(log.Append("{\"receiver\":3}"), "");
    EXPECT_EQ(Text(path_), "{\"receiver\":3}\n");
    EXPECT_EQ(log.TakeNotices().size(), 1u);
}

}  // namespace
