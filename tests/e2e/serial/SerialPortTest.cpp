// The serial port's bytes both ways, speed changes, frames whole and in order, and the receive
// ring, on a pseudo-terminal.

#include <gtest/gtest.h>

#include "SerialPortFixture.h"

namespace {

TEST_F(SerialPortTest, BytesTravelBothWaysUntranslated) {
    CSerialPort port;
    ASSERT_EQ(OpenStandard(port), 1);
    ASSERT_TRUE(port.StartWorkers());
    // Line ends, flow-control and signal characters must pass as they are on a raw line.
    const Bytes out = {'$', '$', 'S', 'S', 0x0D, 0x0A, 0x11, 0x13, 0x03, 0x00, 0x7F, 0xFF};
    Send(port, out);
    EXPECT_EQ(far.ReadExactly(out.size()), out);

    const Bytes in = {0x0A, 0x0D, 0x00, 0x11, 0x13, 0x04, 0x1A, 0xFF, '#', '#'};
    ASSERT_EQ(far.Write(in), in.size());
    EXPECT_EQ(TakeAll(port, in.size(), kLimit), in);
    // Nothing more arrives: the port echoes nothing back to the far end.
    EXPECT_TRUE(far.ReadFor(100ms).empty());
    EXPECT_TRUE(failures.Texts().empty());
    EXPECT_TRUE(port.Received().empty());
}

// The owner reads on its own thread: it polls the descriptor and pulls; nothing is read without
// a pull, and what does not fit the ring waits in the driver for the next one.
TEST_F(SerialPortTest, InputIsReadOnlyWhenTheOwnerPullsAndSeesTheHangUp) {
    CSerialPort port;
    ASSERT_EQ(OpenStandard(port), 1);
    ASSERT_TRUE(port.StartWorkers());
    ASSERT_GE(port.InputDescriptor(), 0);

    const Bytes in = Pattern(3000, 7);  // more than the ring holds at once
    ASSERT_EQ(far.Write(in), in.size());
    std::this_thread::sleep_for(100ms);
    EXPECT_TRUE(port.Received().empty()) << "no thread reads by itself";

    EXPECT_EQ(TakeAll(port, in.size(), kLimit), in);
    EXPECT_FALSE(port.TakeDeviceLoss());

    far.CloseMaster();
    pollfd entry{port.InputDescriptor(), POLLIN, 0};
    ASSERT_EQ(poll(&entry, 1, 1000), 1);
    port.PullInput((entry.revents & (POLLHUP | POLLERR)) != 0);
    EXPECT_TRUE(port.DeviceLost());
    EXPECT_EQ(port.InputDescriptor(), -1);
    EXPECT_TRUE(port.TakeDeviceLoss());
    EXPECT_FALSE(port.TakeDeviceLoss()) << "told once";
}

TEST_F(SerialPortTest, SpeedChangesReachTheFarEnd) {
    CSerialPort port;
    ASSERT_EQ(OpenStandard(port), 1);
    ASSERT_TRUE(port.StartWorkers());
    EXPECT_EQ(far.SlaveSpeed(), 9600U);
    // Standard and non-standard speeds (through BOTHER), and back.
    for (const std::uint32_t speed : {115200U, 250000U, 9600U, 31250U, 460800U}) {
        SCOPED_TRACE(speed);
        failures.Record(port.SetBaudRate(speed));
        EXPECT_EQ(far.SlaveSpeed(), speed);
    }
    EXPECT_TRUE(failures.Texts().empty());
    // The line still works at the new speed.
    const Bytes frame = Pattern(20, 1);
    Send(port, frame);
    EXPECT_EQ(far.ReadExactly(frame.size()), frame);
}

TEST_F(SerialPortTest, FailedSpeedChangeShowsTheCallAndThePort) {
    CSerialPort port;
    ASSERT_EQ(OpenStandard(port), 1);
    failures.Record(port.SetBaudRate(0));
    const std::vector<std::string> expected = {
        "WARNING:  SetCommState() Failed with the following error: \n"
        "Invalid argument\nPort: 3\n"};
    EXPECT_EQ(failures.Texts(), expected);
    EXPECT_EQ(far.SlaveSpeed(), 9600U);
}

TEST_F(SerialPortTest, UnusableSettingsTextIsShownAndThePortStillOpens) {
    CSerialPort port;
    // A NUL parity letter names no line: the settings are refused before anything is written.
    ASSERT_EQ(failures.Opened(port.Open(kCom, far.SlavePath(), 9600, '\0', 8, 1, kWriteBufferSize)),
              1);
    const std::vector<std::string> expected = {
        "WARNING:  BuildCommDCB() Failed with the following error: \n"
        "Invalid argument\nPort: 3\n"};
    EXPECT_EQ(failures.Texts(), expected);
    EXPECT_NE(far.SlaveSpeed(), 9600U) << "the line settings were not written";
}

TEST_F(SerialPortTest, TwoFramesInARowArriveWholeAndInOrder) {
    CSerialPort port;
    ASSERT_EQ(OpenStandard(port), 1);
    ASSERT_TRUE(port.StartWorkers());
    const Bytes first = Pattern(142, 0x10);
    const Bytes second = Pattern(9, 0x80);
    Send(port, first);
    Send(port, second);
    Bytes expected = first;
    expected.insert(expected.end(), second.begin(), second.end());
    EXPECT_EQ(far.ReadExactly(expected.size()), expected);
    EXPECT_TRUE(far.ReadFor(100ms).empty());
}

TEST_F(SerialPortTest, FramesStayWholeAndInOrderWhenTheLineStallsPastTheSendWait) {
    CSerialPort port;
    ASSERT_EQ(OpenStandard(port), 1);
    ASSERT_TRUE(port.StartWorkers());
    // More than the line's queue holds: the writer stalls inside a frame until the far end
    // reads, which it starts only after the 4000 ms that SendBytes first waits have passed.
    constexpr int kFrames = 80;  // twice what a pseudo-terminal queues
    Bytes all;
    std::thread farEnd([&] {
        std::this_thread::sleep_for(kFarEndSilence);
        all = far.ReadExactly(kFrames * kWriteBufferSize, 20000ms);
    });
    Bytes expected;
    for (int i = 0; i < kFrames; ++i) {
        const Bytes frame = Pattern(kWriteBufferSize, static_cast<std::uint8_t>(i));
        expected.insert(expected.end(), frame.begin(), frame.end());
        Send(port, frame);
    }
    farEnd.join();
    ASSERT_EQ(all.size(), expected.size());
    EXPECT_EQ(all, expected);
}

// The descriptor the session polls turns readable exactly when the writer has put the frame it
// holds on the line.
TEST_F(SerialPortTest, WriteDoneDescriptorFollowsTheWriter) {
    CSerialPort port;
    ASSERT_EQ(OpenStandard(port), 1);
    ASSERT_TRUE(port.StartWorkers());
    pollfd idle{port.WriteDoneDescriptor(), POLLIN, 0};
    ASSERT_EQ(poll(&idle, 1, 0), 1) << "an idle writer";
    // The far end reads nothing: frames go out until the line's queues are full and the writer
    // is left holding the rest of one. (While the kernel still moves bytes between the
    // terminal's two ends, the writer may finish a frame it took a moment ago.)
    Bytes expected;
    for (int i = 0; i < 200; ++i) {
        if (port.WriteInProgress()) {
            std::this_thread::sleep_for(100ms);
            if (port.WriteInProgress()) {
                break;
            }
        }
        const Bytes frame = Pattern(kWriteBufferSize, static_cast<std::uint8_t>(i));
        expected.insert(expected.end(), frame.begin(), frame.end());
        Send(port, frame);
    }
    ASSERT_TRUE(port.WriteInProgress());
    pollfd busy{port.WriteDoneDescriptor(), POLLIN, 0};
    EXPECT_EQ(poll(&busy, 1, 0), 0) << "not while the writer holds a frame";
    EXPECT_EQ(far.ReadExactly(expected.size(), 10000ms), expected);
    pollfd done{port.WriteDoneDescriptor(), POLLIN, 0};
    EXPECT_EQ(poll(&done, 1, 5000), 1);
    EXPECT_FALSE(port.WriteInProgress());
    EXPECT_FALSE(port.LastWriteFailure());
}

TEST_F(SerialPortTest, FrameGivenBeforeTheWorkersStartGoesOutWhenTheyDo) {
    CSerialPort port;
    ASSERT_EQ(OpenStandard(port), 1);
    const Bytes frame = Pattern(30, 3);
    Send(port, frame);
    EXPECT_TRUE(far.ReadFor(100ms).empty());
    ASSERT_TRUE(port.StartWorkers());
    EXPECT_EQ(far.ReadExactly(frame.size()), frame);
}

TEST_F(SerialPortTest, FrameLongerThanTheWriteBufferIsRefused) {
    CSerialPort port;
    ASSERT_EQ(OpenStandard(port), 1);
    ASSERT_TRUE(port.StartWorkers());
    Send(port, Pattern(kWriteBufferSize + 1, 5));
    const Bytes next = Pattern(12, 9);
    Send(port, next);
    EXPECT_EQ(far.ReadExactly(next.size()), next);
    EXPECT_TRUE(far.ReadFor(100ms).empty());
}

// A read that reaches the ring's end goes on at its start; the bytes are handed out in two runs,
// in order.
TEST_F(SerialPortTest, ReadWrapsAtTheRingEndIntoTwoRuns) {
    CSerialPort port;
    ASSERT_EQ(OpenStandard(port), 1);
    ASSERT_TRUE(port.StartWorkers());
    CSerialPortTestPeer::SetRingPositions(port, 2040);
    const Bytes in = Pattern(20, 0x41);
    ASSERT_EQ(far.Write(in), in.size());
    // All 20 bytes wait in the driver before the pull, so that it meets them at once.
    const auto deadline = std::chrono::steady_clock::now() + kLimit;
    while (CSerialPortTestPeer::BytesQueued(port) < 20 &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(1ms);
    }
    ASSERT_EQ(CSerialPortTestPeer::BytesQueued(port), 20);
    port.PullInput(false);
    const auto first = port.Received();
    ASSERT_EQ(first.size(), 8U);
    EXPECT_EQ(Bytes(first.begin(), first.end()), Bytes(in.begin(), in.begin() + 8));
    port.Consume(first.size());
    const auto second = port.Received();
    ASSERT_EQ(second.size(), 12U);
    EXPECT_EQ(Bytes(second.begin(), second.end()), Bytes(in.begin() + 8, in.end()));
    port.Consume(second.size());
    EXPECT_TRUE(port.Received().empty());
}

TEST_F(SerialPortTest, BurstArrivesCompleteAndInOrderWhileTheConsumerDrainsSlowly) {
    CSerialPort port;
    ASSERT_EQ(OpenStandard(port), 1);
    ASSERT_TRUE(port.StartWorkers());
    const Bytes burst = Pattern(100 * 1024, 0);
    std::size_t written = 0;
    std::thread farEnd([&] { written = far.Write(burst, 60000ms); });
    Bytes got;
    const auto deadline = std::chrono::steady_clock::now() + 60000ms;
    std::size_t largestTake = 0;
    while (got.size() < burst.size() && std::chrono::steady_clock::now() < deadline) {
        // A slow consumer: the driver fills up between pulls, and each pull fills the ring.
        std::this_thread::sleep_for(10ms);
        CSerialPortTestPeer::PullWhenReady(port, 0ms);
        const Bytes taken = CSerialPortTestPeer::TakeUnread(port);
        largestTake = std::max(largestTake, taken.size());
        got.insert(got.end(), taken.begin(), taken.end());
    }
    farEnd.join();
    EXPECT_EQ(written, burst.size());
    ASSERT_EQ(got.size(), burst.size());
    EXPECT_EQ(got, burst);
    EXPECT_EQ(largestTake, CReceiveRing::kSize - 1) << "the ring never holds more than 2047";
}

}  // namespace

// Replies that came while a frame was still being written: the window takes them once the frame
// is out and acts on each; velnor drops them (SetDropEarlyInput), since they came
// before the frame and cannot be its answer. Both choices are kept, one per front end.
TEST_F(SerialPortTest, RepliesBeforeTheFrameWasWholeAreTakenOrDroppedAsTheFrontEndChose) {
    for (const bool drop : {false, true}) {
        SCOPED_TRACE(drop ? "velnor: dropped" : "the window: taken");
        CSerialPort port;
        ASSERT_EQ(OpenStandard(port), 1);
        ASSERT_TRUE(port.StartWorkers());
        port.SetDropEarlyInput(drop);
        // The far end reads nothing: frames go out until the writer is left holding one.
        Bytes sent;
        for (int i = 0; i < 200; ++i) {
            if (port.WriteInProgress()) {
                std::this_thread::sleep_for(100ms);
                if (port.WriteInProgress()) {
                    break;
                }
            }
            const Bytes frame = Pattern(kWriteBufferSize, static_cast<std::uint8_t>(i));
            sent.insert(sent.end(), frame.begin(), frame.end());
            Send(port, frame);
        }
        ASSERT_TRUE(port.WriteInProgress());
        // A burst of replies while the frame is still on its way, as a receiver running ahead.
        const Bytes early = Pattern(24, 0x41);
        ASSERT_EQ(far.Write(early), early.size());
        ASSERT_EQ(far.ReadExactly(sent.size(), 10000ms), sent);
        const auto deadline = std::chrono::steady_clock::now() + kLimit;
        while (port.WriteInProgress() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(5ms);
        }
        ASSERT_FALSE(port.WriteInProgress());
        EXPECT_EQ(TakeAll(port, early.size(), 500ms), drop ? Bytes{} : early);
    }
}
