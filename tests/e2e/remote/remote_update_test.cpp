// Whole updates through ser2net: RFC 2217 sets the far port's speed before the first block at
// that speed, every 0xFF of the image crosses the telnet layer intact, raw TCP serves boards
// that keep 9600 and stops those that need 115200 before any block.

#include "RemoteFixture.h"

#include <thread>

#include "update/images/ImageSource.h"

namespace {

using Accepter = CSer2NetProcess::Accepter;

std::vector<std::uint8_t> ImageBytes(char letter) {
    const EmbeddedImage& image = GetEmbeddedImage(letter);
    return {image.bytes, image.bytes + image.lengthWord};
}

TEST_F(RemoteTest, Rfc2217WholeUpdatesAtTheSpeedInForce) {
    struct Case {
        const char* board;
        char image;
        const char* speed;  // the speed every block reached the receiver at
    };
    for (const Case c : {Case{"1903", 'H', "9600"}, Case{"19s5", 0, "115200"}}) {
        SCOPED_TRACE(c.board);
        StartReceiver({"--board", c.board, "--ignore-probes", "1"}, Accepter::Rfc2217);
        ui->Session().Update();
        ASSERT_TRUE(RunUntilResult());
        EXPECT_EQ(ui->Results()[0].result, UpdateOutcome::Completed);
        EXPECT_EQ(ui->MessageBoxes().back().text,
                  "Firmware update complete.\r\nPlease turn off the receiver.");
        const auto summary = StopReceiver();
        EXPECT_EQ(summary.at("transfers"), "1");
        EXPECT_EQ(summary.at("transfer.1.line_speeds"), c.speed);
        EXPECT_EQ(summary.at("transfer.1.frames_bad_checksum"), "0");
        EXPECT_EQ(summary.at("transfer.1.address_errors"), "0");
        if (c.image != 0) {
            EXPECT_EQ(ReadFile(SavePrefix() + ".bin"), ImageBytes(c.image));
        }
        ui.reset();
        server.reset();
        sim.reset();
    }
}

TEST_F(RemoteTest, Rfc2217DualModeUpdateDeliversBothParts) {
    // 11,394 blocks: ser2net's default character delay would hold every acknowledgement some
    // 3 ms, half a minute in all, so this server is set as a receiver's server should be. The
    // tests above keep its defaults.
    StartReceiver({"--board", "1300"}, Accepter::Rfc2217, /*charDelay=*/false);
    ui->Session().Update();
    ASSERT_TRUE(RunUntilResult());
    EXPECT_EQ(ui->Results()[0].result, UpdateOutcome::Completed);
    StopReceiver();
    const auto pxa = BuiltInImages().ResourceImage("PXA271", 157).value();
    const auto fpga = BuiltInImages().ResourceImage("FPGA", 158).value();
    EXPECT_EQ(ReadFile(SavePrefix() + "-PXA271.bin"),
              std::vector<std::uint8_t>(pxa.begin(), pxa.end()));
    EXPECT_EQ(ReadFile(SavePrefix() + "-FPGA.bin"),
              std::vector<std::uint8_t>(fpga.begin(), fpga.end()));
}

TEST_F(RemoteTest, RawTcpUpdatesABoardThatKeeps9600) {
    StartReceiver({"--board", "1903"}, Accepter::RawTcp);
    ui->Session().Update();
    ASSERT_TRUE(RunUntilResult());
    EXPECT_EQ(ui->Results()[0].result, UpdateOutcome::Completed);
    const auto summary = StopReceiver();
    EXPECT_EQ(summary.at("transfer.1.line_speeds"), "9600");
    EXPECT_EQ(ReadFile(SavePrefix() + ".bin"), ImageBytes('H'));
}

TEST_F(RemoteTest, RawTcpStopsABoardThatNeeds115200RightAfterTheProbe) {
    StartReceiver({"--board", "19s5"}, Accepter::RawTcp);
    ui->Session().Update();
    ASSERT_TRUE(RunUntilResult(kReplyDeadline));
    EXPECT_EQ(ui->Results()[0].result, UpdateOutcome::SpeedFixed);
    ASSERT_EQ(ui->MessageBoxes().size(), 1u);
    EXPECT_EQ(ui->MessageBoxes()[0].text,
              server->Address() +
                  " cannot switch this board to 115200 baud: a raw TCP port keeps the line speed "
                  "set on the server. Use rfc2217:// for this port, or a server port set to "
                  "115200 baud.");
    EXPECT_FALSE(ui->TimerRunning(2));
    std::this_thread::sleep_for(700ms);  // probes or blocks would have gone out by now
    const auto summary = StopReceiver();
    EXPECT_EQ(summary.at("probes"), "1");
    EXPECT_EQ(summary.at("frames"), "1");
    EXPECT_EQ(summary.at("transfers"), "0");
    EXPECT_EQ(summary.at("line_speeds"), "9600");
}

TEST_F(RemoteTest, AServerThatGoesAwayMidTransferIsALostDevice) {
    StartReceiver({"--board", "1300"}, Accepter::Rfc2217);
    ui->Session().Update();
    ASSERT_TRUE(ui->RunUntil([&] { return ui->BlocksSent() >= 50; }, kReplyDeadline));
    server->Stop();
    ASSERT_TRUE(RunUntilResult(kReplyDeadline));
    EXPECT_EQ(ui->Results()[0].result, UpdateOutcome::DeviceLost);
    EXPECT_FALSE(ui->Connected());
    EXPECT_EQ(ui->Caption(), "No Connection");
}

}  // namespace
