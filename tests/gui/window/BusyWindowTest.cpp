// The window and the line do not wait for each other. A transfer keeps its pace while the
// window's thread is held busy (as by a slow repaint), and the window keeps answering while the
// line stalls (a receiver that stops reading, so the program's writes cannot go out).
//
// The receiver here is a small boot loader played on the master side of a pseudo-terminal, on
// a thread of its own, so the test sees each block the moment it arrives, also while the
// window's thread sleeps.

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QTest>
#include <algorithm>
#include <atomic>
#include <span>
#include <thread>
#include <vector>

#include "GuiTestSupport.h"
#include "app/FenroApp.h"
#include "app/MainFrame.h"
#include "app/ResourceIds.h"
#include "app/UpdateView.h"
#include "protocol/CommandFrame.h"

namespace {

using namespace std::chrono_literals;

constexpr std::uint32_t kBoard1903Blocks = 615;
constexpr std::uint32_t kRecordBytes = 129;  // a block's share of the progress: id byte and data
// How long the window's thread sleeps, and how often.
constexpr std::chrono::milliseconds kBusySleep{200};
constexpr std::chrono::milliseconds kBusyPeriod{250};
// A block and its acknowledgement on a line at 115200 baud: 151 bytes of 10 bits.
constexpr std::chrono::microseconds kPacedAckDelay{13108};
constexpr std::chrono::milliseconds kUpdateTimeout{120000};
// The line counts as stalled once the progress has stood still this long.
constexpr std::chrono::milliseconds kStallSeen{300};
// How long the window is watched during the stall: well inside the program's write time-out of
// a block command (1000 ms + 10 ms per byte), after which a stalled write gives up.
constexpr std::chrono::milliseconds kStallWatch{600};
constexpr std::chrono::milliseconds kTickPeriod{20};
// Acknowledgements sent ahead in the stall test: far more blocks than a pseudo-terminal holds.
constexpr std::uint32_t kAcksAhead = 500;

constexpr std::uint8_t kClassLetter = 'S';
constexpr std::uint8_t kProbeId = 'S';
constexpr std::uint8_t kBlockId = 'X';
constexpr std::size_t kFrameOverhead = 9;  // "$$", class, id, record id, length, checksum, CR LF

// A receiver boot loader on the master side of a pseudo-terminal: it answers the probe with
// board code 1903 and acknowledges blocks, as the options say, and counts every block command
// that arrives. Its thread runs from construction to destruction.
class CTestBootLoader {
public:
    struct Options {
        // Each acknowledgement waits this long, as a line's wire time would hold it.
        std::chrono::microseconds ackDelay{0};
        // The first block's acknowledgement waits for ReleaseFirstAck.
        bool holdFirstAck = false;
        // When not 0: after the first block, send this many acknowledgements at once and stop
        // reading the line until ResumeReading; no acknowledgement is sent after those.
        std::uint32_t acksAhead = 0;
    };

    CTestBootLoader(int masterFd, Options options) : fd_(masterFd), options_(options) {
        fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);
        thread_ = std::thread([this] { Run(); });
    }
    ~CTestBootLoader() {
        stop_ = true;
        thread_.join();
    }
    CTestBootLoader(const CTestBootLoader&) = delete;
    CTestBootLoader& operator=(const CTestBootLoader&) = delete;

    std::uint32_t Blocks() const { return blocks_.load(); }
    bool Reading() const { return !stalled_.load(); }
    void ReleaseFirstAck() { released_ = true; }
    void ResumeReading() { stalled_ = false; }

private:
    void Run() {
        std::vector<std::uint8_t> held;
        while (!stop_) {
            if (stalled_) {
                std::this_thread::sleep_for(1ms);
                continue;
            }
            pollfd entry{fd_, POLLIN, 0};
            if (poll(&entry, 1, 10) <= 0) {
                continue;
            }
            std::uint8_t buffer[4096];
            const ssize_t got = read(fd_, buffer, sizeof buffer);
            if (got <= 0) {
                // No program has the line open (EIO): wait for it to come back.
                std::this_thread::sleep_for(5ms);
                continue;
            }
            held.insert(held.end(), buffer, buffer + got);
            TakeFrames(held);
        }
    }

    void TakeFrames(std::vector<std::uint8_t>& held) {
        for (;;) {
            std::size_t start = 0;
            while (start + 1 < held.size() && !(held[start] == '$' && held[start + 1] == '$')) {
                ++start;
            }
            held.erase(held.begin(), held.begin() + static_cast<long>(start));
            if (held.size() < 6 || held.size() < kFrameOverhead + held[5]) {
                return;
            }
            const std::uint8_t classLetter = held[2];
            const std::uint8_t idLetter = held[3];
            held.erase(held.begin(), held.begin() + static_cast<long>(kFrameOverhead + held[5]));
            if (classLetter != kClassLetter) {
                continue;
            }
            if (idLetter == kProbeId) {
                const std::uint8_t code[] = {'1', '9', '0', '3'};
                Reply(kProbeId, code, 1);
            } else if (idLetter == kBlockId) {
                OnBlock();
            }
        }
    }

    void OnBlock() {
        const std::uint32_t block = ++blocks_;
        if (options_.acksAhead != 0) {
            if (block == 1) {
                Reply(kBlockId, {}, options_.acksAhead);
                stalled_ = true;
            }
            return;
        }
        if (block == 1 && options_.holdFirstAck) {
            while (!released_ && !stop_) {
                std::this_thread::sleep_for(1ms);
            }
        }
        std::this_thread::sleep_for(options_.ackDelay);
        Reply(kBlockId, {}, 1);
    }

    // Writes `count` reply frames with this id and message, all at once.
    void Reply(std::uint8_t idLetter, std::span<const std::uint8_t> message, std::uint32_t count) {
        CommandFrame frame;
        BuildCommandFrame(kClassLetter, idLetter, 0, message, frame);
        std::vector<std::uint8_t> bytes;
        for (std::uint32_t i = 0; i < count; ++i) {
            bytes.insert(bytes.end(), frame.bytes.begin(),
                         frame.bytes.begin() + static_cast<long>(frame.length));
        }
        std::size_t done = 0;
        while (done < bytes.size() && !stop_) {
            const ssize_t written = write(fd_, bytes.data() + done, bytes.size() - done);
            if (written > 0) {
                done += static_cast<std::size_t>(written);
                continue;
            }
            pollfd entry{fd_, POLLOUT, 0};
            poll(&entry, 1, 10);
        }
    }

    const int fd_;
    const Options options_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> released_{false};
    std::atomic<bool> stalled_{false};
    std::atomic<std::uint32_t> blocks_{0};
    std::thread thread_;
};

// What the receiver had counted before and after one sleep of the window's thread, and how many
// of the session's events then waited for the window.
struct Sleep {
    std::uint32_t before;
    std::uint32_t after;
    std::size_t eventsWaiting;
};

// The events that may wait for a sleeping window however many blocks went out meanwhile: the
// per-block ones fold into one each, the rest come once per update.
constexpr std::size_t kFewEvents = 40;

}  // namespace

class BusyWindowTest : public QObject {
    Q_OBJECT

private slots:
    void init() {
        ClearAllSettings();
        WriteLanguage(QStringLiteral("1"));
    }

    void transferGoesOnWhileWindowSleeps_data() {
        QTest::addColumn<int>("ackDelayUs");
        QTest::newRow("receiver answering at once") << 0;
        QTest::newRow("receiver at a 115200-baud line's pace")
            << static_cast<int>(kPacedAckDelay.count());
    }

    // The window's thread sleeps 200 ms in every 250 ms, as a slow repaint would hold it; the
    // receiver holds its first acknowledgement until the thread is asleep, so the first sleep
    // falls inside the transfer whatever the machine's speed. The receiver must see blocks
    // arrive during every sleep that begins before the last block, and what waits for the
    // window after a sleep must not grow with the blocks sent during it.
    void transferGoesOnWhileWindowSleeps() {
        QFETCH(int, ackDelayUs);
        CTestPty pty;
        WritePorts({{1, pty.SlavePath()}});
        CTestBootLoader receiver(pty.MasterFd(), {std::chrono::microseconds(ackDelayUs), true, 0});
        const auto app = StartApp();
        QVERIFY(app);
        CMainFrame& frame = *app->MainFrame();
        QVERIFY(frame.IsConnected());
        CModalCatcher catcher;

        std::vector<Sleep> sleeps;
        const auto sleepNow = [&] {
            const std::uint32_t before = receiver.Blocks();
            receiver.ReleaseFirstAck();
            std::this_thread::sleep_for(kBusySleep);
            sleeps.push_back({before, receiver.Blocks(), frame.SessionEventsWaiting()});
        };
        QTimer busy;
        QObject::connect(&busy, &QTimer::timeout, sleepNow);

        QVERIFY(frame.Commands().Run(kCmdFirmwareUpdate));
        QVERIFY(WaitFor([&] { return receiver.Blocks() >= 1; }, 10s));
        sleepNow();
        busy.start(kBusyPeriod);
        QVERIFY(WaitFor([&] { return !catcher.Caught().empty(); }, kUpdateTimeout));
        busy.stop();

        QCOMPARE(catcher.Caught().front().text,
                 QStringLiteral("Firmware update complete.\r\nPlease turn off the receiver."));
        QCOMPARE(receiver.Blocks(), kBoard1903Blocks);
        qInfo("%zu sleeps of the window's thread; blocks during the first: %u", sleeps.size(),
              sleeps.front().after - sleeps.front().before);
        for (std::size_t i = 0; i < sleeps.size(); ++i) {
            if (sleeps[i].before < kBoard1903Blocks) {
                QVERIFY2(sleeps[i].after > sleeps[i].before,
                         qPrintable(QStringLiteral("no block arrived during sleep %1, at block %2")
                                        .arg(i + 1)
                                        .arg(sleeps[i].before)));
            }
            QVERIFY2(sleeps[i].eventsWaiting < kFewEvents,
                     qPrintable(QStringLiteral("%1 events waited after sleep %2 (%3 blocks)")
                                    .arg(sleeps[i].eventsWaiting)
                                    .arg(i + 1)
                                    .arg(sleeps[i].after - sleeps[i].before)));
        }
        // The update lands where it would have without the sleeps.
        QVERIFY(Settle(frame));
        const QProgressBar& bar = *frame.View()->ProgressBar();
        QCOMPARE(bar.value(), bar.maximum());
        app->ExitInstance(0);
    }

    // The receiver acknowledges 500 blocks ahead and stops reading: the program's writes fill
    // the pseudo-terminal and the next one cannot go out. Meanwhile the window's timers tick
    // and a menu opens; once the receiver reads again, every acknowledged block arrives.
    void windowAnswersWhileLineStalls() {
        CTestPty pty;
        WritePorts({{1, pty.SlavePath()}});
        CTestBootLoader receiver(pty.MasterFd(), {0us, false, kAcksAhead});
        const auto app = StartApp();
        QVERIFY(app);
        CMainFrame& frame = *app->MainFrame();
        QVERIFY(frame.IsConnected());
        const QProgressBar& bar = *frame.View()->ProgressBar();

        QVERIFY(frame.Commands().Run(kCmdFirmwareUpdate));
        QVERIFY(WaitFor([&] { return !receiver.Reading(); }, 10s));
        // Stalled: the progress stands still short of what the acknowledgements allow.
        int lastValue = -1;
        QElapsedTimer still;
        QVERIFY(WaitFor(
            [&] {
                if (bar.value() != lastValue) {
                    lastValue = bar.value();
                    still.start();
                }
                return bar.value() > 0 && still.elapsed() >= kStallSeen.count();
            },
            10s));
        const int stalledAt = bar.value();
        QVERIFY2(stalledAt < static_cast<int>(kAcksAhead * kRecordBytes),
                 qPrintable(QStringLiteral("progress %1: the line never stalled").arg(stalledAt)));

        // The window's own timer keeps its pace...
        int ticks = 0;
        QTimer ticker;
        QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
        ticker.start(kTickPeriod);
        // ...and a menu opens, from the event loop.
        QMenu* menu = frame.menuBar()->actions().front()->menu();
        QVERIFY(menu != nullptr);
        QTimer::singleShot(0, menu, [&] { menu->popup(frame.mapToGlobal(QPoint(0, 0))); });
        QElapsedTimer watch;
        watch.start();
        QVERIFY(WaitFor([&] { return menu->isVisible(); }, kStallWatch));
        WaitFor([] { return false; },
                std::max(0ms, kStallWatch - std::chrono::milliseconds(watch.elapsed())));
        ticker.stop();
        menu->close();
        const int expectedTicks = static_cast<int>(watch.elapsed() / kTickPeriod.count());
        QVERIFY2(ticks >= expectedTicks / 3,
                 qPrintable(QStringLiteral("%1 ticks of %2").arg(ticks).arg(expectedTicks)));
        qInfo("stalled at block %d of %u acknowledged; %d timer ticks of %d",
              stalledAt / kRecordBytes, kAcksAhead + 1, ticks, expectedTicks);
        // Still stalled: all of this happened during one stalled write.
        QCOMPARE(bar.value(), stalledAt);

        receiver.ResumeReading();
        QVERIFY(WaitFor([&] { return receiver.Blocks() == kAcksAhead + 1; }, 10s));
        app->ExitInstance(0);
    }
};

VELNOR_GUI_TEST_MAIN(BusyWindowTest)
#include "BusyWindowTest.moc"
