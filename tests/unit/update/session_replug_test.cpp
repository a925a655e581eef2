// The session around a device that vanishes and comes back, as a USB receiver's does when it is
// switched off and on, and the watch for a receiver's departure that a station keeps after each
// update. A link stands in for the serial port; the session runs on its own thread.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "EngineFixture.h"
#include "FakeLink.h"
#include "update/session/UpdateSession.h"

namespace {

using namespace std::chrono_literals;

// The device behind the link: present or not, and what it has received for the session.
struct FakeDevice : CFakeFarEnd {
    std::atomic<int> framesSent{0};

    // Switched off: the open port reports the device gone and it cannot be opened again.
    void Vanish() {
        present = false;
        Lose();
    }
};

class CDeviceLink final : public CFakeLink<FakeDevice> {
public:
    using CFakeLink::CFakeLink;
    void SendBytes(const std::uint8_t*, int) override { ++Far().framesSent; }
};

// Keeps every event; closes boxes at once, as the command line does.
class CEventLog final : public ISessionListener {
public:
    void OnSessionEvent(const SessionEvent& event) override {
        {
            std::lock_guard hold(mutex_);
            events_.push_back(event);
        }
        changed_.notify_all();
    }
    template <typename E>
    int Count() {
        std::lock_guard hold(mutex_);
        return static_cast<int>(std::count_if(events_.begin(), events_.end(), [](const auto& e) {
            return std::holds_alternative<E>(e);
        }));
    }
    template <typename E>
    std::optional<E> Last() {
        std::lock_guard hold(mutex_);
        for (auto it = events_.rbegin(); it != events_.rend(); ++it) {
            if (const E* found = std::get_if<E>(&*it)) {
                return *found;
            }
        }
        return std::nullopt;
    }
    // Waits until at least `count` events of kind E have come.
    template <typename E>
    bool WaitFor(int count, std::chrono::milliseconds timeout) {
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (Count<E>() < count) {
            std::unique_lock hold(mutex_);
            if (changed_.wait_until(hold, end) == std::cv_status::timeout) {
                hold.unlock();
                return Count<E>() >= count;
            }
        }
        return true;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<SessionEvent> events_;
};

class SessionReplugTest : public ::testing::Test {
protected:
    void Start(bool reopen) {
        SessionOptions options;
        options.portNumber = 1;
        options.probePorts = false;
        options.reopenVanishedDevice = reopen;
        session = std::make_unique<CUpdateSession>(
            events, options,
            [device = device](std::int32_t, int) { return std::make_unique<CDeviceLink>(device); });
        ASSERT_TRUE(session->Start());
        ASSERT_TRUE(events.WaitFor<session::Connected>(1, 5s));
    }
    void TearDown() override {
        if (session) {
            session->Stop();
            session->Join();
        }
    }

    std::shared_ptr<FakeDevice> device = std::make_shared<FakeDevice>();
    CEventLog events;
    std::unique_ptr<CUpdateSession> session;
};

TEST_F(SessionReplugTest, PortNumbersOutsideOneTo255AreRefusedWithoutAnOpen) {
    for (const std::int32_t port : {0, 256}) {
        SCOPED_TRACE(port);
        SessionOptions options;
        options.portNumber = port;
        options.probePorts = false;
        CEventLog log;
        CUpdateSession refused(log, options,
                               [device = device](std::int32_t, int) {
                                   return std::make_unique<CDeviceLink>(device);
                               });
        ASSERT_TRUE(refused.Start());
        ASSERT_TRUE(log.WaitFor<session::ConnectFailed>(1, 5s));
        EXPECT_EQ(log.Last<session::ConnectFailed>()->portNumber, port);
        EXPECT_FALSE(device->opened.load());
        refused.Stop();
        refused.Join();
    }
}

TEST_F(SessionReplugTest, ProbingWaitsForTheDeviceAndGoesOnWhenItIsBack) {
    Start(true);
    session->Update();
    ASSERT_TRUE(events.WaitFor<session::UpdateStarted>(1, 5s));
    device->Vanish();
    ASSERT_TRUE(events.WaitFor<session::DeviceAwaited>(1, 5s));
    std::this_thread::sleep_for(3 * CUpdateSession::kReopenPeriod);
    EXPECT_EQ(events.Count<session::Connected>(), 1);  // looked for, not there yet
    device->present = true;
    ASSERT_TRUE(events.WaitFor<session::Connected>(2, 5s));
    EXPECT_TRUE(events.Last<session::Connected>()->reopened);
    EXPECT_EQ(events.Count<session::UpdateFinished>(), 0);
    // The same update goes on: the boot loader's answer starts the transfer.
    device->Receive(Reply('S', 'S', "1903"));
    ASSERT_TRUE(events.WaitFor<session::UpdateIdentified>(1, 5s));
    EXPECT_EQ(events.Count<session::UpdateStarted>(), 1);
}

TEST_F(SessionReplugTest, WithoutReopeningALostDeviceEndsTheUpdate) {
    // The window's options: the connection is lost and the window waits for Link.
    Start(false);
    session->Update();
    ASSERT_TRUE(events.WaitFor<session::UpdateStarted>(1, 5s));
    device->Vanish();
    ASSERT_TRUE(events.WaitFor<session::UpdateFinished>(1, 5s));
    EXPECT_EQ(events.Last<session::UpdateFinished>()->result, UpdateOutcome::DeviceLost);
    device->present = true;
    std::this_thread::sleep_for(3 * CUpdateSession::kReopenPeriod);
    EXPECT_EQ(events.Count<session::DeviceAwaited>(), 0);
    EXPECT_EQ(events.Count<session::Connected>(), 1);
}

TEST_F(SessionReplugTest, ATransferThatLosesItsDeviceStillFails) {
    Start(true);
    session->Update();
    device->Receive(Reply('S', 'S', "1903"));
    ASSERT_TRUE(events.WaitFor<session::BlockSent>(1, 5s));
    device->Vanish();
    ASSERT_TRUE(events.WaitFor<session::UpdateFinished>(1, 5s));
    EXPECT_EQ(events.Last<session::UpdateFinished>()->result, UpdateOutcome::DeviceLost);
    ASSERT_TRUE(events.WaitFor<session::DeviceAwaited>(1, 5s));
}

TEST_F(SessionReplugTest, DepartureIgnoresAnswersAndEndsOnSilence) {
    Start(true);
    session->AwaitDeparture();
    // The receiver's boot loader still answers for a while: nothing may start.
    const auto answering = std::chrono::steady_clock::now() + 1500ms;
    while (std::chrono::steady_clock::now() < answering) {
        device->Receive(Reply('S', 'S', "1903"));
        std::this_thread::sleep_for(100ms);
    }
    EXPECT_EQ(events.Count<session::ReceiverGone>(), 0);
    EXPECT_EQ(events.Count<session::UpdateIdentified>(), 0);
    EXPECT_GE(device->framesSent.load(), 3);  // the probes went on meanwhile
    const auto silent = std::chrono::steady_clock::now();
    ASSERT_TRUE(events.WaitFor<session::ReceiverGone>(1, 5s));
    EXPECT_GE(std::chrono::steady_clock::now() - silent, CUpdateSession::kDepartureSilence - 250ms);
    EXPECT_FALSE(events.Last<session::ReceiverGone>()->deviceVanished);
    EXPECT_EQ(events.Count<session::UpdateStarted>(), 0);
    // And the next Update probes afresh.
    session->Update();
    device->Receive(Reply('S', 'S', "1903"));
    ASSERT_TRUE(events.WaitFor<session::UpdateIdentified>(1, 5s));
}

TEST_F(SessionReplugTest, DepartureEndsWhenTheDeviceVanishes) {
    Start(true);
    session->AwaitDeparture();
    device->Vanish();
    ASSERT_TRUE(events.WaitFor<session::ReceiverGone>(1, 5s));
    EXPECT_TRUE(events.Last<session::ReceiverGone>()->deviceVanished);
}

}  // namespace
