// The serial port's life: opens refused and allowed, a far end that hangs up, teardown and
// reopening, the idle cost, and the port probe, on pseudo-terminals.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "SerialPortFixture.h"
#include "serial/ports/PortProbe.h"

namespace {

TEST_F(SerialPortTest, OpenOfAMissingDeviceReturnsZeroAndShowsNothing) {
    ports.SetConfigured({{kCom, far.SlavePath()}, {5, "/dev/velnor-test-no-such-device"}});
    for (const std::int32_t com : {5, 7}) {  // a missing device; a number without a device
        SCOPED_TRACE(com);
        const SerialOpenResult result =
            MakeTransportForPort(com, ports)->Open(com, 9600, 'N', 8, 1, kWriteBufferSize);
        EXPECT_EQ(failures.Opened(result), 0);
        EXPECT_EQ(result.openError, com == 5 ? ENOENT : 0);
    }
    EXPECT_TRUE(failures.Texts().empty());
}

TEST_F(SerialPortTest, SecondOpenOfAHeldPortIsRefusedUntilTheFirstGoes) {
    {
        CSerialPort first;
        ASSERT_EQ(OpenStandard(first), 1);
        CSerialPort second;
        EXPECT_EQ(OpenStandard(second), 0);
        EXPECT_FALSE(CanOpenExclusively(ports, kCom));
    }
    EXPECT_TRUE(CanOpenExclusively(ports, kCom));
    CSerialPort third;
    EXPECT_EQ(OpenStandard(third), 1);
    EXPECT_TRUE(failures.Texts().empty());
}

// A program that holds the terminal in exclusive use only (no lock) keeps us out too, also when
// we run with the privilege that would let the open itself through.
TEST_F(SerialPortTest, PortInExclusiveUseByAnotherProgramIsRefused) {
    const int other = open(far.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(other, 0);
    ASSERT_EQ(ioctl(other, TIOCEXCL), 0);
    CSerialPort port;
    const SerialOpenResult refused =
        port.Open(kCom, far.SlavePath(), 9600, 'N', 8, 1, kWriteBufferSize);
    EXPECT_FALSE(refused.opened);
    EXPECT_EQ(refused.openError, EBUSY);
    ioctl(other, TIOCNXCL);
    close(other);
    EXPECT_EQ(OpenStandard(port), 1);
}

TEST_F(SerialPortTest, IdlePortCostsNoCpu) {
    CSerialPort port;
    ASSERT_EQ(OpenStandard(port), 1);
    ASSERT_TRUE(port.StartWorkers());
    const auto writerBefore = CSerialPortTestPeer::WriterCpuTime(port);
    std::this_thread::sleep_for(1s);
    EXPECT_LT(CSerialPortTestPeer::WriterCpuTime(port) - writerBefore, kIdleCpuBudget);
}

TEST_F(SerialPortTest, FarEndHangingUpEndsThePolling) {
    CSerialPort port;
    ASSERT_EQ(OpenStandard(port), 1);
    ASSERT_TRUE(port.StartWorkers());
    const Bytes in = Pattern(5, 0x30);
    ASSERT_EQ(far.Write(in), in.size());
    EXPECT_EQ(TakeAll(port, in.size(), kLimit), in);

    far.CloseMaster();
    const auto deadline = std::chrono::steady_clock::now() + kLimit;
    while (!port.DeviceLost() && std::chrono::steady_clock::now() < deadline) {
        CSerialPortTestPeer::PullWhenReady(port, 50ms);
    }
    ASSERT_TRUE(port.DeviceLost());
    // The owner hears of it once, and has nothing more to poll.
    EXPECT_TRUE(port.TakeDeviceLoss());
    EXPECT_EQ(port.InputDescriptor(), -1);
    port.PullInput(true);
    EXPECT_FALSE(port.TakeDeviceLoss());
    // Writing to the lost device fails at once instead of hanging; teardown still works.
    Send(port, Pattern(10, 1));
    Send(port, Pattern(10, 2));
    EXPECT_TRUE(port.Received().empty());
}

TEST_F(SerialPortTest, DestroyingAnObjectWhoseWorkersNeverStartedEndsAndFreesThePort) {
    { CSerialPort neverOpened; }
    {
        CSerialPort opened;
        ASSERT_EQ(OpenStandard(opened), 1);
        Send(opened, Pattern(10, 1));  // left waiting for a writer that never comes
        Send(opened, Pattern(10, 2));  // waits its 4000 ms, then is dropped
    }
    EXPECT_TRUE(CanOpenExclusively(ports, kCom));
    EXPECT_TRUE(far.ReadFor(100ms).empty());
}

TEST_F(SerialPortTest, DestroyingRightAfterTheStartIsSafe) {
    for (int i = 0; i < 50; ++i) {
        CSerialPort port;
        ASSERT_EQ(OpenStandard(port), 1);
        ASSERT_TRUE(port.StartWorkers());
        if (i % 2 == 1) {
            Send(port, Pattern(8, static_cast<std::uint8_t>(i)));
        }
    }
    EXPECT_TRUE(CanOpenExclusively(ports, kCom));
}

TEST_F(SerialPortTest, ReopeningStopsTheEarlierWorkersAndKeepsWorking) {
    CSerialPort port;
    ASSERT_EQ(OpenStandard(port), 1);
    ASSERT_TRUE(port.StartWorkers());
    ASSERT_EQ(OpenStandard(port), 1);
    ASSERT_TRUE(port.StartWorkers());
    const Bytes in = Pattern(16, 0x22);
    ASSERT_EQ(far.Write(in), in.size());
    EXPECT_EQ(TakeAll(port, in.size(), kLimit), in);
}

class PortProbeTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const CPseudoTerminal* pty : {&com1, &com3, &com4}) {
            ASSERT_TRUE(pty->IsOpen());
        }
        ports.SetConfigured({{1, com1.SlavePath()}, {3, com3.SlavePath()}, {4, com4.SlavePath()}});
    }

    CPortMap ports;
    CPseudoTerminal com1;
    CPseudoTerminal com3;
    CPseudoTerminal com4;
};

TEST_F(PortProbeTest, ListsThePortsThatCanBeOpenedExclusively) {
    const std::vector<std::string> all = {R"(\\.\COM1)", R"(\\.\COM3)", R"(\\.\COM4)"};
    EXPECT_EQ(ProbePorts(ports), all);

    // Another program holds COM3.
    const int holder = open(com3.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);
    const std::vector<std::string> free = {R"(\\.\COM1)", R"(\\.\COM4)"};
    EXPECT_EQ(ProbePorts(ports), free);
    close(holder);

    // The probe closed every port it opened.
    CFailureLog failures;
    CSerialPort port;
    EXPECT_EQ(failures.Opened(port.Open(1, com1.SlavePath(), 9600, 'N', 8, 1, kWriteBufferSize)),
              1);
}

}  // namespace
