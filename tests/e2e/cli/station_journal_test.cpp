// velnor station as systemd runs it (velnor-station@.service, Type=notify): its standard output
// and standard error a stream socket that JOURNAL_STREAM names, NOTIFY_SOCKET a datagram socket
// this test binds, as the service manager's is, and WATCHDOG_USEC set. Every line reaches the
// journal with its syslog priority and without a time stamp of the station's own; the manager
// hears READY=1 once the metrics are served, WATCHDOG=1 while the station runs, STOPPING=1 at
// a stop; and the unit counts a stop as a clean end whatever failed, but not a station that
// ended by itself.

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>

#include "StationFixture.h"

using namespace std::chrono_literals;

namespace {

// A datagram socket bound at a path, as the service manager's notify socket is.
class CNotifySocket {
public:
    explicit CNotifySocket(const std::filesystem::path& path) : path_(path.string()) {
        fd_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path_.c_str(), sizeof address.sun_path - 1);
        bound_ = fd_ >= 0 && bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~CNotifySocket() {
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    CNotifySocket(const CNotifySocket&) = delete;
    CNotifySocket& operator=(const CNotifySocket&) = delete;

    bool Bound() const { return bound_; }
    const std::string& Path() const { return path_; }
    // Every message that has come, in order.
    const std::vector<std::string>& Messages() {
        char buffer[4096];
        for (ssize_t got; (got = recv(fd_, buffer, sizeof buffer, 0)) > 0;) {
            messages_.emplace_back(buffer, static_cast<std::size_t>(got));
        }
        return messages_;
    }
    bool Heard(const std::string& message) {
        const std::vector<std::string>& heard = Messages();
        return std::find(heard.begin(), heard.end(), message) != heard.end();
    }

private:
    std::string path_;
    int fd_ = -1;
    bool bound_ = false;
    std::vector<std::string> messages_;
};

// velnor with standard output and standard error on one end of a stream socket, as a service's
// are on the journal's, and JOURNAL_STREAM naming that socket's device and inode.
class CJournalledVelnor {
public:
    CJournalledVelnor(std::vector<std::string> arguments,
                      std::map<std::string, std::string> environment) {
        int ends[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
            throw std::runtime_error(std::string("socketpair: ") + std::strerror(errno));
        }
        journal_ = ends[0];
        struct stat status {};
        fstat(ends[1], &status);
        environment["JOURNAL_STREAM"] =
            std::to_string(status.st_dev) + ":" + std::to_string(status.st_ino);
        pid_ = SpawnVelnor(std::move(arguments), environment, ends[1], ends[1]);
        close(ends[1]);
        fcntl(journal_, F_SETFL, O_NONBLOCK);
    }
    ~CJournalledVelnor() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        close(journal_);
    }
    CJournalledVelnor(const CJournalledVelnor&) = delete;
    CJournalledVelnor& operator=(const CJournalledVelnor&) = delete;

    // What reached the journal so far.
    const std::string& Journal() {
        char buffer[4096];
        for (ssize_t got; (got = read(journal_, buffer, sizeof buffer)) > 0;) {
            journal_text_.append(buffer, static_cast<std::size_t>(got));
        }
        return journal_text_;
    }
    void Signal(int signal) { kill(pid_, signal); }
    // The exit status, or -1 when it did not end in time or ended by a signal. The service
    // manager reads its socket meanwhile (`notify`), as systemd does: a sender waits while
    // the socket's queue is full.
    int Wait(std::chrono::milliseconds timeout, CNotifySocket& notify) {
        int status = 0;
        const bool ended = WaitUntil(
            [&] {
                Journal();
                notify.Messages();
                return waitpid(pid_, &status, WNOHANG) == pid_;
            },
            timeout);
        if (!ended) {
            return -1;
        }
        pid_ = -1;
        Journal();
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t pid_ = -1;
    int journal_ = -1;
    std::string journal_text_;
};

// The exit statuses the unit counts as a clean end besides 0 (its SuccessExitStatus= lines).
std::set<int> UnitSuccessStatuses() {
    std::set<int> statuses;
    std::istringstream unit(ReadText(VELNOR_STATION_UNIT));
    for (std::string line; std::getline(unit, line);) {
        if (line.rfind("SuccessExitStatus=", 0) == 0) {
            std::istringstream words(line.substr(std::strlen("SuccessExitStatus=")));
            for (std::string word; words >> word;) {
                if (!word.empty() && std::isdigit(static_cast<unsigned char>(word[0])) != 0) {
                    statuses.insert(std::stoi(word));
                }
            }
        }
    }
    return statuses;
}

class StationServiceTest : public StationTest {
protected:
    void SetUp() override {
        StationTest::SetUp();
        notify_ = std::make_unique<CNotifySocket>(folder_ / "notify");
        ASSERT_TRUE(notify_->Bound()) << std::strerror(errno);
    }

    // The service's environment: the notify socket, and a watchdog of a fifth of a second.
    std::map<std::string, std::string> ServiceEnvironment() const {
        std::map<std::string, std::string> environment = Environment();
        environment["NOTIFY_SOCKET"] = notify_->Path();
        environment["WATCHDOG_USEC"] = "200000";
        return environment;
    }

    std::unique_ptr<CNotifySocket> notify_;
};

bool HasLine(const std::vector<std::string>& lines, const std::string& start) {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& line) { return line.rfind(start, 0) == 0; });
}

TEST_F(StationServiceTest, LinesReachTheJournalWithTheirPrioritiesAndTheManagerHearsTheStation) {
    // A log with a damaged line: the station warns about it.
    std::ofstream(log_) << "{\"schema\":2,\"port\":\"COM1\",\"rec\n";
    // A known board, then one no catalogue knows.
    StartSim({"--receivers", "2", "--gap-ms", "2500", "--boards", "1903,ZZ99"}, 1);
    WritePorts(1);
    const std::filesystem::path config = folder_ / "bench-3.conf";
    std::ofstream(config) << "[Station]\nPort=COM1\nMetrics=127.0.0.1:0\n";
    CJournalledVelnor velnor({"station", "--config", config.string(), "--log", log_.string()},
                             ServiceEnvironment());

    // Ready once the metrics are served: the line that says where is in the journal by then.
    ASSERT_TRUE(WaitUntil([&] { return notify_->Heard("READY=1"); }, kBenchDeadline))
        << velnor.Journal();
    EXPECT_TRUE(PatternFound(velnor.Journal(), R"(metrics at http://127\.0\.0\.1:\d+/metrics)"))
        << velnor.Journal();
    ASSERT_TRUE(WaitUntil(
        [&] {
            notify_->Messages();
            return RecordCount() >= 3;
        },
        kBenchDeadline))
        << velnor.Journal();
    velnor.Signal(SIGTERM);
    const int status = velnor.Wait(kEndDeadline, *notify_);

    // A stop after a failure: status 1, which the unit counts as a clean end (inactive).
    EXPECT_EQ(status, 1) << velnor.Journal();
    EXPECT_EQ(UnitSuccessStatuses().count(status), 1u) << "a stop leaves the unit failed";

    const std::vector<std::string>& heard = notify_->Messages();
    const auto ready = std::find(heard.begin(), heard.end(), "READY=1");
    const auto stopping = std::find(heard.begin(), heard.end(), "STOPPING=1");
    EXPECT_EQ(std::count(heard.begin(), heard.end(), "READY=1"), 1);
    EXPECT_NE(stopping, heard.end());
    EXPECT_LT(ready, stopping);
    // The loop proved the station alive while it ran, and only then.
    EXPECT_NE(std::find(ready, stopping, "WATCHDOG=1"), stopping);
    EXPECT_EQ(std::find(stopping, heard.end(), "WATCHDOG=1"), heard.end());

    // Every line with its priority, none with a time of the station's own.
    const std::vector<std::string> lines = Lines(velnor.Journal());
    ASSERT_FALSE(lines.empty());
    for (const std::string& line : lines) {
        EXPECT_TRUE(PatternFound(line, "^<[346]>")) << line;
        EXPECT_FALSE(PatternFound(line, R"(\d\d:\d\d:\d\d )")) << line;
    }
    EXPECT_TRUE(HasLine(lines, "<6>PASS COM1: receiver 1: completed")) << velnor.Journal();
    EXPECT_TRUE(HasLine(lines, "<3>FAIL COM1: receiver 2: ")) << velnor.Journal();
    // The failure's message for the operator is an error too.
    EXPECT_TRUE(HasLine(lines, "<3>COM1: receiver 2: ")) << velnor.Journal();
    EXPECT_TRUE(HasLine(lines, "<4>velnor: warning: 1 line of the log")) << velnor.Journal();
    EXPECT_TRUE(HasLine(lines, "<6>velnor: metrics at ")) << velnor.Journal();
}

// A station that ends without a stop, every port gone by itself (here one that is no serial
// device), fails its unit: a status of its own, neither 0 nor one the unit counts as clean; its
// lines say why as errors. An error at start is one too.
TEST_F(StationServiceTest, AStationThatEndsByItselfFailsItsUnit) {
    const std::set<int> clean = UnitSuccessStatuses();
    CJournalledVelnor ended({"station", "--log", log_.string(), "/dev/null"}, ServiceEnvironment());
    const int status = ended.Wait(kEndDeadline, *notify_);
    EXPECT_EQ(status, 3) << ended.Journal();
    EXPECT_EQ(clean.count(status), 0u);
    EXPECT_TRUE(HasLine(Lines(ended.Journal()), "<3>/dev/null")) << ended.Journal();
    EXPECT_TRUE(notify_->Heard("STOPPING=1"));

    CJournalledVelnor refused({"station", "--firmware", (folder_ / "none").string(), "COM1"},
                              ServiceEnvironment());
    EXPECT_EQ(refused.Wait(kEndDeadline, *notify_), 2) << refused.Journal();
    EXPECT_TRUE(HasLine(Lines(refused.Journal()), "<3>velnor: error: ")) << refused.Journal();
}

// Without JOURNAL_STREAM, or with one that names another stream, the lines stay plain and timed:
// a program started from a service but writing to a file keeps its time stamps.
TEST_F(StationServiceTest, AnotherStreamKeepsItsPlainTimedLines) {
    std::map<std::string, std::string> environment = Environment();
    environment["JOURNAL_STREAM"] = "1:1";
    CVelnorProcess velnor({"station", "/dev/null"}, environment);
    EXPECT_EQ(velnor.Wait(kEndDeadline), 3) << velnor.Errors();
    for (const std::string& line : Lines(velnor.Errors())) {
        EXPECT_TRUE(PatternFound(line, R"(^\d\d:\d\d:\d\d )")) << line;
    }
}

}  // namespace
